// The main window's wallpaper list box: filling, selection and the focused row.
#include <QItemSelectionModel>
#include <QTimer>

#include "engine/WallpaperObj.h"
#include "shell/ListBoxPics.h"
#include "shell/MainFM.h"
#include "shell/MessageBoxes.h"

namespace scenerist {

namespace {

// Sets a flag for a scope and puts the old value back, also when an error passes.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = old_; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

void TMainForm::FillListBox() {
  TFlagScope quiet(selecting_);
  model_->Refill();
  // A list box always has a focused row: row 0 until something else is focused.
  if (model_->rowCount() > 0)
    ListBoxPics->selectionModel()->setCurrentIndex(model_->index(0),
                                                   QItemSelectionModel::NoUpdate);
}

bool TMainForm::HasSelection() const { return ListBoxPics->selectionModel()->hasSelection(); }

void TMainForm::ClearSelection() {
  TFlagScope quiet(selecting_);
  ListBoxPics->selectionModel()->clearSelection();
}

int TMainForm::ItemIndex() const {
  if (model_->rowCount() == 0) return -1;
  const QModelIndex current = ListBoxPics->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : 0;
}

void TMainForm::SelectRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  TFlagScope quiet(selecting_);
  ListBoxPics->selectionModel()->setCurrentIndex(model_->index(row),
                                                 QItemSelectionModel::Select);
}

void TMainForm::SelectCurrentWallpaper() {
  if (model_->rowCount() == 0) return;
  ClearSelection();
  const int row = std::min(Wallpaper->CurrentIndex(), model_->rowCount() - 1);
  SelectRow(row);
  ListBoxPics->scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
  ListBoxPicsClick();
}

void TMainForm::RemoveRow(int index) {
  TFlagScope quiet(selecting_);
  model_->RemoveRow(index);
}

void TMainForm::OnListSelectionChanged() {
  if (selecting_ || previewQueued_) return;
  // A selection change by mouse or key may come as two signals (selection and focus), and
  // held-down arrow keys as many: one preview after the pending input is enough.
  previewQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    previewQueued_ = false;
    RunCommand([this] { ListBoxPicsClick(); });
  });
}

}  // namespace scenerist
