// The main window's commands wired to its parts: the list editor, the named lists, the
// placement editor and the thumbnails page.
#include <QAction>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "desktop/FileManager.h"
#include "engine/WallpaperEngine.h"
#include "gui/ImagePreview.h"
#include "gui/ListEditor.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/NamedLists.h"
#include "gui/PlacementEditor.h"
#include "gui/ScopeGuards.h"
#include "gui/ThumbnailsPage.h"
#include "gui/WallpaperListView.h"

namespace scenerist {

// Routes the window's actions, keys, file drops and part signals to the objects that do the work.
// List edits pass straight through to the list editor, while placements are written here into the
// engine by row number, so view rows and engine indexes have to agree. User commands are wrapped
// in runCommand, whereas the named lists' signals call their receivers directly. The two create
// methods only make connections, and the widgets they connect must exist before they run.
void MainWindow::fillList() { listEditor_->fillList(); }
bool MainWindow::hasSelection() const { return listEditor_->hasSelection(); }
void MainWindow::clearSelection() { listEditor_->clearSelection(); }
int MainWindow::focusedRow() const { return listEditor_->focusedRow(); }
void MainWindow::selectRow(int row) { listEditor_->selectRow(row); }
void MainWindow::selectCurrentWallpaper() { listEditor_->selectCurrentWallpaper(); }
void MainWindow::removeRow(int index) { listEditor_->removeRow(index); }
void MainWindow::addWallpapers() { listEditor_->addWallpapers(addDialogFilter_); }
void MainWindow::addFolder() { listEditor_->addFolder(); }
void MainWindow::addDroppedPaths(const QStringList& paths) { listEditor_->addDroppedPaths(paths); }

void MainWindow::createEditCommands() {
  struct {
    QAction* action;
    std::function<void()> command;
  } const commands[] = {
      {actionAddWallpapers_, [this] { addWallpapers(); }},
      {actionAddFolder_, [this] { addFolder(); }},
      {actionRemoveFromList_, [this] { listEditor_->removeSelected(false); }},
      {actionDeleteFromDisk_, [this] { listEditor_->removeSelected(true); }},
      {actionRenameFile_, [this] { listEditor_->renameFocusedFile(); }},
      {actionMoveUp_, [this] { listEditor_->moveFocused(-1); }},
      {actionMoveDown_, [this] { listEditor_->moveFocused(1); }},
      {actionSortAscending_, [this] { listEditor_->sortList(true); }},
      {actionSortDescending_, [this] { listEditor_->sortList(false); }},
      {actionClearList_, [this] { listEditor_->clearList(); }},
  };
  // The table is gone when this method returns, so each connection keeps its own copy of the
  // command; capturing the loop's reference would dangle at the first click.
  for (const auto& c : commands) {
    connect(c.action, &QAction::triggered, this,
            [this, command = c.command] { runCommand(command); });
  }
  // Insert goes through the action, so it takes the same path as the menu command.
  wallpaperList_->onInsert = [this] { actionAddWallpapers_->trigger(); };
  // The key never sends files to the trash.
  wallpaperList_->onDelete = [this] { runCommand([this] { listEditor_->removeSelected(false); }); };
  // The inner closure refers to the caller's list, which holds only while runCommand finishes the
  // command before it returns; deferring it would need a copy.
  wallpaperList_->onDropFiles = [this](const QStringList& paths) {
    runCommand([this, &paths] { addDroppedPaths(paths); });
  };
}

void MainWindow::createListCommands() {
  // Created before the connections below, which use the pointer as their sender.
  namedLists_ = new NamedLists(session_, presenter_, this);
  if (auto* button = findChild<QToolButton*>(QStringLiteral("openListButton")))
    button->setMenu(namedLists_->menu());
  struct {
    QAction* action;
    void (NamedLists::*command)();
  } const commands[] = {
      {actionNewList_, &NamedLists::createNew},
      {actionSaveList_, &NamedLists::save},
      {actionRenameList_, &NamedLists::rename},
      {actionDeleteList_, &NamedLists::remove},
  };
  NamedLists* lists = namedLists_;
  for (const auto& c : commands) {
    connect(c.action, &QAction::triggered, this, [this, lists, command = c.command] {
      runCommand([lists, command] { (lists->*command)(); });
    });
  }
  // Connected without runCommand, so these slots run inside whatever NamedLists is doing when it
  // emits.
  connect(namedLists_, &NamedLists::aboutToReplace, thumbnailsPage_, &ThumbnailsPage::clear);
  connect(namedLists_, &NamedLists::replaced, this, &MainWindow::showReplacedList);
  connect(namedLists_, &NamedLists::stored, this, &MainWindow::enableListButtons);
  connect(namedLists_, &NamedLists::captionChanged, this, &QWidget::setWindowTitle);

  connect(placementEditor_, &PlacementEditor::edited, this,
          [this] { runCommand([this] { applyPlacementToSelection(); }); });
  connect(placementEditor_, &PlacementEditor::updateAllRequested, this,
          [this] { runCommand([this] { updateAllPlacements(); }); });
  connect(thumbnailsPage_, &ThumbnailsPage::imageChosen, this,
          [this](const QString& path) { runCommand([this, &path] { showThumbnailImage(path); }); });
}

void MainWindow::openContainingFolder() {
  const int row = focusedRow();
  // Without a focused row the index is negative, and pathAt must not be asked for it.
  if (row < 0 || row >= engine_.count()) return;
  const QString file = engine_.pathAt(row);
  // The callback holds its own copy of the path, so its message does not depend on this call's
  // locals or on the row still being there.
  desktop::showInFileManager(file, this, [this, file](desktop::ShownBy by) {
    if (by == desktop::ShownBy::Nothing)
      statusBar()->showMessage(
          QStringLiteral("No file manager could show %1.").arg(QDir::toNativeSeparators(file)),
          kStatusMessageMs);
  });
}

void MainWindow::showReplacedList() {
  preview_->clear();
  fillList();
  updateStatusBar();
  // Emptied first: the preview of the focused row writes it again, an empty list leaves it so.
  panels_[2]->clear();
  // Last, because the row to select exists only once fillList has run.
  selectCurrentWallpaper();
}

void MainWindow::showPlacement(const WallpaperPlacement& entry) {
  // The editor's change signals come, but write nothing while the session is busy.
  placementEditor_->showPlacement(entry);
}

void MainWindow::applyPlacementToSelection() {
  // The busy check is what keeps showPlacement from writing an entry's own values back over the
  // selection.
  if (session_.isBusy() || !hasSelection()) return;
  placementEditor_->settleControls();
  WallpaperPlacement placement;
  if (placementEditor_->chosenPlacement(&placement)) {
    QModelIndexList rows = wallpaperList_->selectionModel()->selectedIndexes();
    // The selection model promises no order, so rows are sorted to be written from the top down.
    // With three wallpapers and rows 4 and 1 selected, row 1 is written and row 4 is passed over
    // by the bounds check.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
      if (index.row() < engine_.count())
        engine_.setPlacement(index.row(), placement.style, placement.originX, placement.originY);
    }
  }
  markListChanged();
}

void MainWindow::updateAllPlacements() {
  if (listEditor_->model()->rowCount() == 0) return;
  WallpaperPlacement placement;
  // Read before the question, so the values written are those chosen when the command began, and
  // without a valid choice no question appears.
  if (!placementEditor_->chosenPlacement(&placement)) return;
  if (showMessageBox(QStringLiteral("Update all wallpapers to selected properties?"),
                     MessageKind::Confirmation) != MessageResult::Yes)
    return;
  // Goes by the engine's count and ignores the selection.
  for (int i = 0; i < engine_.count(); ++i)
    engine_.setPlacement(i, placement.style, placement.originX, placement.originY);
  markListChanged();
}

void MainWindow::showThumbnailImage(const QString& path) {
  clearSelection();
  const int row = engine_.indexOf(path);
  // A path no longer in the list ends here, with the old selection already cleared.
  if (row < 0) return;
  selectRow(row);
  wallpaperList_->scrollTo(listEditor_->model()->index(row));
  // Needs the row selected above, since it previews whichever row has the focus; it also turns to
  // the first page.
  previewFocusedItem();
}

}  // namespace scenerist
