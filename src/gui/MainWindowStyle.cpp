// The main window's placement style editor.
#include <QButtonGroup>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

#include "engine/WallpaperEngine.h"
#include "gui/MainWindow.h"
#include "gui/WallpaperListView.h"

namespace scenerist {

// Carries a wallpaper's placement, its style and origin, between the engine and the controls that
// edit it. showPlacement fills the controls from an entry, and styleFromControls reads the radio
// buttons and the tile box back into one style. An edit goes through applyStyleFromControls, which
// tidies the controls and then writes to the selected rows; updateAllPlacements writes to the
// whole list once the user agrees.
void MainWindow::showPlacement(const WallpaperPlacement& entry) {
  // Cleared first, so the box ends up checked for PositionTile alone.
  tileAroundImageBox->setChecked(false);
  QRadioButton* const buttons[] = {tileButton,     centerButton,  fitButton,
                                   positionButton, autoFitButton, positionButton};
  // The style's number is the index into buttons, so the array must keep the order of the enum;
  // both position styles share positionButton. A number above PositionTile would read past the
  // array, so it leaves the radio buttons as they were.
  if (entry.style <= WallpaperStyle::PositionTile)
    buttons[static_cast<int>(entry.style)]->setChecked(true);
  if (entry.style == WallpaperStyle::PositionTile) tileAroundImageBox->setChecked(true);
  // The change handlers run (and raise the maximum to the screen's size) but write nothing
  // while Busy is set.
  originXBox->setValue(static_cast<int>(std::min<uint32_t>(entry.originX, 99999)));
  // Limited while still unsigned: 4294967295 becomes 99999, where a plain cast would give -1.
  originYBox->setValue(static_cast<int>(std::min<uint32_t>(entry.originY, 99999)));
  enableOriginControls();
}

void MainWindow::enableOriginControls() {
  const bool position = positionButton->isChecked();
  originXBox->setEnabled(position);
  originYBox->setEnabled(position);
  tileAroundImageBox->setEnabled(position);
}

void MainWindow::setOriginsQuietly(int x, int y) {
  // Without the blockers a changed value could run originXChanged or originYChanged, which call
  // applyStyleFromControls, the caller of this method, again.
  const QSignalBlocker blockX(originXBox);
  const QSignalBlocker blockY(originYBox);
  originXBox->setValue(x);
  originYBox->setValue(y);
}

bool MainWindow::styleFromControls(WallpaperStyle* code) const {
  if (tileButton->isChecked()) {
    *code = WallpaperStyle::Tile;
  } else if (centerButton->isChecked()) {
    *code = WallpaperStyle::Center;
  } else if (fitButton->isChecked()) {
    *code = WallpaperStyle::Fit;
  } else if (positionButton->isChecked()) {
    *code =
        tileAroundImageBox->isChecked() ? WallpaperStyle::PositionTile : WallpaperStyle::Position;
  } else if (autoFitButton->isChecked()) {
    *code = WallpaperStyle::AutoFit;
  } else {
    // No button is checked: *code stays unset, so callers must test the result before using it.
    return false;
  }
  return true;
}

void MainWindow::applyStyleFromControls() {
  if (session_.isBusy() || !hasSelection()) return;
  enableOriginControls();
  // An origin and the tile box count only for the position styles. They are reset before the style
  // is read, so the rows are stored with origin 0, 0.
  if (!positionButton->isChecked()) {
    setOriginsQuietly(0, 0);
    tileAroundImageBox->setChecked(false);
  }
  WallpaperStyle code;
  if (styleFromControls(&code)) applyStyleToSelection(code);
  markListChanged();
}

void MainWindow::applyStyleToSelection(WallpaperStyle code) {
  QModelIndexList rows = wallpaperList->selectionModel()->selectedIndexes();
  // The selection model promises no order; sorted, the rows are written from the top down.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const auto x = static_cast<uint32_t>(originXBox->value());
  const auto y = static_cast<uint32_t>(originYBox->value());
  for (const QModelIndex& index : rows) {
    if (index.row() < engine_.count()) engine_.setPlacement(index.row(), code, x, y);
  }
}

void MainWindow::originXChanged() {
  // The bound follows the screen from the first change on; a larger value drops to it.
  originXBox->setMaximum(screenSizePixels().width());
  applyStyleFromControls();
}

void MainWindow::originYChanged() {
  // On a screen 1080 pixels high, a typed 1500 becomes 1080 before it is applied.
  originYBox->setMaximum(screenSizePixels().height());
  applyStyleFromControls();
}

void MainWindow::updateAllPlacements() {
  if (wallpaperList->model()->rowCount() == 0) return;
  WallpaperStyle code;
  // Tested before the question, so nobody is asked to confirm an update that has no style to
  // write.
  if (!styleFromControls(&code)) return;
  if (showMessageBox(QStringLiteral("Update all wallpapers to selected properties?"),
                     MessageKind::Confirmation) != MessageResult::Yes)
    return;
  const auto x = static_cast<uint32_t>(originXBox->value());
  const auto y = static_cast<uint32_t>(originYBox->value());
  for (int i = 0; i < engine_.count(); ++i) engine_.setPlacement(i, code, x, y);
  markListChanged();
}

}  // namespace scenerist
