// Editing the wallpaper list: remove, send to the trash, rename a file, move, sort and clear.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <vector>

#include "engine/WallpaperEngine.h"
#include "gui/ImagePreview.h"
#include "gui/InputBox.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/ScopeGuards.h"
#include "session/Settings.h"
#include "gui/WallpaperListView.h"
#include "system/Trash.h"

namespace scenerist {

namespace {

// Runs a closing step at the end of a scope, also when an error passes.
template <typename F>
class Finally {
 public:
  // Takes the step by value and moves it in, so the guard owns its callable. What the step
  // captures by reference or through `this` must still be alive when the scope ends.
  explicit Finally(F step) : step_(std::move(step)) {}
  // The step must not throw: a destructor is noexcept by default, so an exception leaving it would
  // end the program.
  ~Finally() { step_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F step_;
};

// The position of a file name's last extension (its dot); -1 when it has none.
qsizetype extensionDot(const QString& name) {
  // The dot counts only if it comes after the last slash: "a.b/c" gives -1, "sea.tar.gz" gives 7.
  // With neither dot nor slash both searches return -1 and the result is -1. A leading dot counts
  // too, so ".hidden" is all extension.
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > name.lastIndexOf(u'/') ? dot : -1;
}

QString withoutExtension(const QString& name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? name : name.left(dot);
}

// Files named one per line; a long run ends with how many more there are.
QString fileLines(const QStringList& files) {
  constexpr qsizetype kShown = 10;
  QStringList lines = files.mid(0, kShown);
  // Twelve files give ten lines and then "... and 2 more"; exactly ten give no extra line.
  if (files.size() > kShown) lines << QStringLiteral("... and %1 more").arg(files.size() - kShown);
  return lines.join(u'\n');
}

}  // namespace

void MainWindow::createEditCommands() {
  connect(actionRemoveFromList, &QAction::triggered, this,
          [this] { runCommand([this] { removeSelected(false); }); });
  connect(actionDeleteFromDisk, &QAction::triggered, this,
          [this] { runCommand([this] { removeSelected(true); }); });
  connect(actionRenameFile, &QAction::triggered, this,
          [this] { runCommand([this] { renameFocusedFile(); }); });
  connect(actionMoveUp, &QAction::triggered, this,
          [this] { runCommand([this] { moveFocused(-1); }); });
  connect(actionMoveDown, &QAction::triggered, this,
          [this] { runCommand([this] { moveFocused(1); }); });
  connect(actionSortAscending, &QAction::triggered, this,
          [this] { runCommand([this] { sortList(true); }); });
  connect(actionSortDescending, &QAction::triggered, this,
          [this] { runCommand([this] { sortList(false); }); });
  connect(actionClearList, &QAction::triggered, this,
          [this] { runCommand([this] { clearWallpaperList(); }); });
  // The key never sends files to the trash.
  wallpaperList->onDelete = [this] { runCommand([this] { removeSelected(false); }); };
}

// One row reads as Remove "sea.jpg" from list?, three as "Send 3 selected wallpapers to the
// Trash?". The caller makes sure beforehand that something is selected.
QString MainWindow::removalQuestion(bool fromDisk) const {
  // The user sees which files go before saying yes: the name of one, the count of several.
  const QModelIndexList rows = wallpaperList->selectionModel()->selectedRows();
  QString what;
  if (rows.size() == 1) {
    what = u'"' + fileNamePart(engine_.pathAt(rows.first().row())) + u'"';
  } else {
    what = QString::number(rows.size()) + QStringLiteral(" selected wallpapers");
  }
  return fromDisk ? QStringLiteral("Send ") + what + QStringLiteral(" to the Trash?")
                  : QStringLiteral("Remove ") + what + QStringLiteral(" from list?");
}

void MainWindow::removeSelected(bool fromDisk) {
  if (session_.isBusy()) return;
  if (engine_.count() == 0 || !hasSelection()) return;
  if (showMessageBox(removalQuestion(fromDisk), MessageKind::Confirmation) != MessageResult::Yes)
    return;

  WaitCursorScope wait;
  WallpaperSession::BusyScope busyScope(session_);
  // Declared after the busy scope, so it is destroyed first: the list is marked while the session
  // is still busy, also when a step below throws.
  Finally closing([this] { markListChanged(); });

  const int count = engine_.count();
  std::vector<bool> remove(count, false);
  for (const QItemSelectionRange& range : wallpaperList->selectionModel()->selection()) {
    // Clamped at both ends, so a range that reaches outside the engine's items can't write past
    // the flags.
    for (int row = std::max(range.top(), 0); row <= range.bottom() && row < count; ++row)
      remove[row] = true;
  }
  // One pass instead of one removal per row, with the rows' result: the removal position is
  // where the last removed row's follower lands.
  QStringList notTrashed;
  int removalPosition = 0;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (remove[i] && fromDisk) {
      const QString& path = engine_.pathAt(i);
      // A missing file leaves the list quietly; one that exists but would not move stays.
      if (QFileInfo(path).exists() && !moveToTrash(path)) {
        notTrashed << path;
        // Taking the flag back keeps the entry in the list, and the test below then counts it as a
        // kept row.
        remove[i] = false;
      }
    }
    if (remove[i]) {
      // The number of rows kept so far is the new index of the next kept row. Of five rows with 1
      // and 3 removed, this is set to 1 and then 2, and old row 4 does end up at index 2.
      removalPosition = kept;
    } else {
      ++kept;
    }
  }
  // The engine's list changes only here, after the loop, so the indexes and paths read above stay
  // valid throughout.
  engine_.removeFlagged(remove);

  preview->clear();
  fillList();
  // When the removal reaches the end of the list the position equals the new row count: no row
  // follows, so none is focused or previewed.
  const bool focusRow = model_->rowCount() > 0 && removalPosition < model_->rowCount();
  if (focusRow) {
    FlagScope quiet(selecting_);
    // NoUpdate moves the focus without selecting the row.
    wallpaperList->selectionModel()->setCurrentIndex(model_->index(removalPosition),
                                                     QItemSelectionModel::NoUpdate);
  }
  updateStatusBar();
  if (!notTrashed.isEmpty()) {
    showMessageBox(
        QStringLiteral("Could not send to the trash, kept in the list:\n") + fileLines(notTrashed),
        MessageKind::Information);
  }
  if (focusRow) previewFocusedItem();
}

void MainWindow::renameFocusedFile() {
  if (session_.isBusy() || !hasSelection()) return;
  const int row = focusedRow();
  const QString oldPath = engine_.pathAt(row);
  const qsizetype slash = oldPath.lastIndexOf(u'/');
  // Keeps the slash: "/pics/sea.jpg" splits into "/pics/" and "sea.jpg". Without a slash the
  // folder is empty and the whole path is the name.
  const QString folder = oldPath.left(slash + 1);
  const QString oldName = oldPath.mid(slash + 1);
  const qsizetype dot = extensionDot(oldName);
  const QString extension = dot < 0 ? QString() : oldName.mid(dot);

  QString answer = withoutExtension(oldName);
  if (!inputBox(QStringLiteral("Rename Wallpaper File"),
                QStringLiteral("Enter new file name without extension:"), &answer))
    return;
  // An extension typed anyway is dropped and the old one put back: "lake.png" for "sea.jpg"
  // becomes "lake.jpg".
  answer = withoutExtension(answer).trimmed();
  if (answer.isEmpty()) return;
  const QString newPath = folder + answer + extension;
  // An unchanged name ends here without a message, and so does one that differs only in case.
  if (newPath.compare(oldPath, Qt::CaseInsensitive) == 0) return;
  const QFileInfo target(newPath);
  // exists() follows links and is false for a broken one, so links are tested separately.
  if (target.exists() || target.isSymLink()) {
    showMessageBox(u'\'' + newPath + QStringLiteral("' already exists."), MessageKind::Information);
    return;
  }
  // The disk comes first: the list entry changes only once the file has its new name, so a failed
  // rename leaves the list as it was.
  if (!QFile::rename(oldPath, newPath)) {
    showMessageBox(QStringLiteral("Could not rename wallpaper."), MessageKind::Information);
    return;
  }
  engine_.replacePath(row, newPath);
  model_->rowsChanged(row, row);
  selectRow(row);
  showImageInfo();
  markListChanged();
  session_.fileRenamed(oldPath, newPath);
}

void MainWindow::moveFocused(int step) {
  if (session_.isBusy() || !hasSelection()) return;
  const int row = focusedRow();
  const int other = row + step;
  // Moving the first row up gives -1 and moving the last one down gives the count; both do
  // nothing.
  if (other < 0 || other >= engine_.count()) return;
  {
    WallpaperSession::BusyScope busyScope(session_);
    FlagScope quiet(selecting_);
    engine_.exchange(row, other);
    // The range needs its lower row first, and moving up makes `other` the lower one: row 4 moved
    // up reports rows 3 to 4.
    model_->rowsChanged(std::min(row, other), std::max(row, other));
    QItemSelectionModel* selection = wallpaperList->selectionModel();
    // The moved row carries its selection and the focus; the row it swapped with has neither.
    selection->select(model_->index(row), QItemSelectionModel::Deselect);
    selection->setCurrentIndex(model_->index(other), QItemSelectionModel::Select);
    wallpaperList->scrollTo(model_->index(other));
  }
  markListChanged();
}

void MainWindow::sortList(bool ascending) {
  if (session_.isBusy()) return;
  {
    WallpaperSession::BusyScope busyScope(session_);
    // Refills the rows and marks the list before the busy scope ends, even if building the keys or
    // sorting throws.
    Finally closing([this] {
      fillList();
      markListChanged();
    });
    // One key per item in the engine's order, so key i belongs to item i. The list is sorted by
    // full path or by file name alone, as the showPaths setting says.
    QStringList keys;
    keys.reserve(engine_.count());
    for (const WallpaperItem& item : engine_.items())
      keys << (settings_.showPaths ? item.path : fileNamePart(item.path));
    engine_.sortBy(keys, ascending);
  }
  // Runs after the block because the closing step has refilled the rows by then; an error in the
  // sort skips it.
  selectCurrentWallpaper();
}

void MainWindow::clearWallpaperList() {
  // An empty list is cleared without asking, and the steps below still run and mark it changed.
  if (engine_.count() > 0 && showMessageBox(QStringLiteral("Clear all wallpapers from list?"),
                                            MessageKind::Confirmation) != MessageResult::Yes)
    return;
  WaitCursorScope wait;
  WallpaperSession::BusyScope busyScope(session_);
  Finally closing([this] { markListChanged(); });
  clearThumbnails();
  engine_.clearList();
  preview->clear();
  fillList();
  updateStatusBar();
  selectCurrentWallpaper();
  panels_[2]->clear();
}

}  // namespace scenerist
