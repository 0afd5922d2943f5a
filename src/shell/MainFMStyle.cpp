// The main window's placement style editor.
#include <QButtonGroup>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

#include "engine/WallpaperObj.h"
#include "shell/ListBoxPics.h"
#include "shell/MainFM.h"
#include "system/Toolz.h"

namespace scenerist {

// The caller must hold Busy, as ListBoxPicsClick does. Otherwise the change handler for X would
// store the new X with the previous entry's Y in the selected rows.
void TMainForm::ShowPlacement(const TWallpaperEntry& entry) {
  CheckBoxTileImage->setChecked(false);
  QRadioButton* const buttons[] = {rbTile, rbCenter, rbStretch, rbPosition, rbStretchRatio,
                                   rbPosition};
  // The style code is the index into buttons. rbPosition stands there twice because a tiled
  // position has no radio button of its own, just the tick box. A code above wpsPositionTile
  // leaves the radio buttons as they were.
  if (entry.Style <= wpsPositionTile) buttons[entry.Style]->setChecked(true);
  if (entry.Style == wpsPositionTile) CheckBoxTileImage->setChecked(true);
  // The change handlers run (and raise the maximum to the screen's size) but write nothing
  // while Busy is set.
  SpinEditX->setValue(static_cast<int>(std::min<uint32_t>(entry.OriginX, 99999)));
  // The cap comes before the cast: 4294967295 becomes 99999, where a bare cast to int would give
  // -1.
  SpinEditY->setValue(static_cast<int>(std::min<uint32_t>(entry.OriginY, 99999)));
  // With Busy set, RadioButonStyleClick returns before it gets to this call, so it is made here.
  EnableOriginControls();
}

void TMainForm::EnableOriginControls() {
  const bool position = rbPosition->isChecked();
  SpinEditX->setEnabled(position);
  SpinEditY->setEnabled(position);
  CheckBoxTileImage->setEnabled(position);
}

// With the signals blocked, the change handlers do not run and RadioButonStyleClick is not entered
// again from within itself.
void TMainForm::SetOriginsQuietly(int x, int y) {
  const QSignalBlocker blockX(SpinEditX);
  const QSignalBlocker blockY(SpinEditY);
  SpinEditX->setValue(x);
  SpinEditY->setValue(y);
}

// The tick box counts only together with rbPosition. On false, *code is left unwritten, so callers
// must test the result before using it.
bool TMainForm::StyleFromControls(TWallpaperStyle* code) const {
  if (rbTile->isChecked()) {
    *code = wpsTile;
  } else if (rbCenter->isChecked()) {
    *code = wpsCenter;
  } else if (rbStretch->isChecked()) {
    *code = wpsStretch;
  } else if (rbPosition->isChecked()) {
    *code = CheckBoxTileImage->isChecked() ? wpsPositionTile : wpsPosition;
  } else if (rbStretchRatio->isChecked()) {
    *code = wpsStretchRatio;
  } else {
    return false;
  }
  return true;
}

void TMainForm::RadioButonStyleClick() {
  if (Busy || !HasSelection()) return;
  EnableOriginControls();
  if (!rbPosition->isChecked()) {
    // Reset before ApplyStyleToSelection reads the spin boxes: going from position 100, 50 to
    // centred stores 0, 0.
    SetOriginsQuietly(0, 0);
    CheckBoxTileImage->setChecked(false);
  }
  TWallpaperStyle code;
  if (StyleFromControls(&code)) ApplyStyleToSelection(code);
  ToolButtonSave->setEnabled(true);
}

void TMainForm::ApplyStyleToSelection(TWallpaperStyle code) {
  QModelIndexList rows = ListBoxPics->selectionModel()->selectedIndexes();
  // The selection model promises no row order, so the sort makes the writes run from the top down.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const auto x = static_cast<uint32_t>(SpinEditX->value());
  const auto y = static_cast<uint32_t>(SpinEditY->value());
  for (const QModelIndex& index : rows) {
    if (index.row() < Wallpaper->Count()) Wallpaper->SetPlacement(index.row(), code, x, y);
  }
}

void TMainForm::SpinEditXChange() {
  // The bound follows the screen from the first change on; a larger value drops to it.
  SpinEditX->setMaximum(ScreenSizePixels().width());
  // The bound is set first, so the lowered value is what gets stored: 2500 on a screen 1920 pixels
  // wide is written as 1920.
  RadioButonStyleClick();
}

void TMainForm::SpinEditYChange() {
  SpinEditY->setMaximum(ScreenSizePixels().height());
  RadioButonStyleClick();
}

void TMainForm::BitBtnUpdateAllClick() {
  if (ListBoxPics->model()->rowCount() == 0) return;
  TWallpaperStyle code;
  // Tested before the question, so the user is not asked when there is no style to apply.
  if (!StyleFromControls(&code)) return;
  if (ShowMessageBox(QStringLiteral("Update all wallpapers to selected properties?"),
                     mkConfirmation) != mrYes)
    return;
  const auto x = static_cast<uint32_t>(SpinEditX->value());
  const auto y = static_cast<uint32_t>(SpinEditY->value());
  // Covers the whole list whatever is selected, and gives each entry the same origins.
  for (int i = 0; i < Wallpaper->Count(); ++i) Wallpaper->SetPlacement(i, code, x, y);
  ToolButtonSave->setEnabled(true);
}

}  // namespace scenerist
