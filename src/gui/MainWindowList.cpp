// The main window's wallpaper list box: filling, selection and the focused row.
#include <QItemSelectionModel>
#include <QTimer>

#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/ScopeGuards.h"
#include "gui/WallpaperListView.h"

namespace scenerist {

void MainWindow::fillList() {
  FlagScope quiet(selecting_);
  shownPaths_ = settings_.showPaths;
  model_->refill();
  // A list box always has a focused row: row 0 until something else is focused.
  if (model_->rowCount() > 0)
    wallpaperList->selectionModel()->setCurrentIndex(model_->index(0),
                                                     QItemSelectionModel::NoUpdate);
}

bool MainWindow::hasSelection() const { return wallpaperList->selectionModel()->hasSelection(); }

void MainWindow::clearSelection() {
  FlagScope quiet(selecting_);
  wallpaperList->selectionModel()->clearSelection();
}

int MainWindow::focusedRow() const {
  if (model_->rowCount() == 0) return -1;
  const QModelIndex current = wallpaperList->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : 0;
}

void MainWindow::selectRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  FlagScope quiet(selecting_);
  wallpaperList->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::Select);
}

void MainWindow::selectCurrentWallpaper() {
  if (model_->rowCount() == 0) return;
  clearSelection();
  const int row = std::min(engine_.currentIndex(), model_->rowCount() - 1);
  selectRow(row);
  wallpaperList->scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
  previewFocusedItem();
}

void MainWindow::removeRow(int index) {
  FlagScope quiet(selecting_);
  model_->removeRow(index);
}

void MainWindow::onSelectionChanged() {
  if (selecting_ || previewQueued_) return;
  // A selection change by mouse or key may come as two signals (selection and focus), and
  // held-down arrow keys as many: one preview after the pending input is enough.
  previewQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    previewQueued_ = false;
    runCommand([this] { previewFocusedItem(); });
  });
}

}  // namespace scenerist
