/*
 * Builds the strip of style radios, origin boxes and tiling check box, and translates between them
 * and a WallpaperPlacement. showPlacement loads an entry into the controls and chosenPlacement
 * reads one back; the controls themselves hold the placement in between. Changes leave through
 * edited() and updateAllRequested(), and the receiver decides what to store. The class does not
 * call settleControls itself: until that runs after a change of style, chosenPlacement can still
 * return the origin of the earlier one.
 */
#include "gui/PlacementEditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

#include "gui/Screen.h"

namespace scenerist {

PlacementEditor::PlacementEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("styleEditor"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  styleGroup_ = new QButtonGroup(this);
  auto radio = [&](QRadioButton*& button, const char* name, const char* text, int tag) {
    button = new QRadioButton(QString::fromUtf8(text), this);
    button->setObjectName(QLatin1String(name));
    button->setProperty("Tag", tag);
    styleGroup_->addButton(button);
    // clicked does not come from setChecked, so ticking a radio in showPlacement emits no
    // edited().
    connect(button, &QRadioButton::clicked, this, &PlacementEditor::edited);
  };
  radio(tileButton_, "tileButton", "Tile", 0);
  radio(centerButton_, "centerButton", "Center", 1);
  radio(fitButton_, "fitButton", "Fit to Screen", 2);
  radio(positionButton_, "positionButton", "Custom Position", 3);
  radio(autoFitButton_, "autoFitButton", "Auto Fit", 4);
  radio(fillButton_, "fillButton", "Fill Screen", 6);
  fillButton_->setToolTip(
      QStringLiteral("Covers the screen keeping image aspect ratio; the overflow is cut off"));
  positionButton_->setToolTip(QStringLiteral("Position image anywhere on the screen"));
  autoFitButton_->setToolTip(
      QStringLiteral("Same as \"Fit to Screen\" but keeps image aspect ratio"));

  auto spin = [&](QSpinBox*& box, const char* name) {
    box = new QSpinBox(this);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 9999);
    box->setSingleStep(1);
    // QSpinBox keeps its lineEdit() protected, so the inner edit is reached as a child widget.
    // Four characters are enough for the maximum of 9999.
    box->findChild<QLineEdit*>()->setMaxLength(4);
  };
  spin(originXBox_, "originXBox");
  spin(originYBox_, "originYBox");
  // The bound follows the screen from the first change on; a larger value drops to it.
  connect(originXBox_, &QSpinBox::valueChanged, this, [this] {
    // Lowering the maximum below the current value changes the value, which runs this handler
    // again from inside the call. If 5000 is set while the maximum is still 9999 and the screen is
    // 1920 wide, the box drops to 1920 and edited() is emitted twice, both times with 1920 in
    // place.
    originXBox_->setMaximum(screenSizePixels().width());
    emit edited();
  });
  connect(originYBox_, &QSpinBox::valueChanged, this, [this] {
    originYBox_->setMaximum(screenSizePixels().height());
    emit edited();
  });
  tileAroundImageBox_ = new QCheckBox(QStringLiteral("Tile Around Image"), this);
  tileAroundImageBox_->setObjectName(QStringLiteral("tileAroundImageBox"));
  connect(tileAroundImageBox_, &QCheckBox::clicked, this, &PlacementEditor::edited);
  updateAllButton_ = new QPushButton(QStringLiteral("&Update All"), this);
  updateAllButton_->setObjectName(QStringLiteral("updateAllButton"));
  connect(updateAllButton_, &QPushButton::clicked, this, &PlacementEditor::updateAllRequested);

  auto* labelX = new QLabel(QStringLiteral("Origin X"), this);
  labelX->setBuddy(originXBox_);
  auto* labelY = new QLabel(QStringLiteral("Origin Y"), this);
  labelY->setBuddy(originYBox_);
  // The styles on the left, the origins stacked on the right, so the captions fit the
  // designed panel width.
  originXBox_->setFixedWidth(64);
  originYBox_->setFixedWidth(64);
  grid->addWidget(tileButton_, 0, 0);
  grid->addWidget(centerButton_, 1, 0);
  grid->addWidget(fitButton_, 2, 0);
  grid->addWidget(fillButton_, 3, 0);
  grid->addWidget(autoFitButton_, 4, 0);
  grid->addWidget(positionButton_, 5, 0);
  grid->addWidget(labelX, 0, 1);
  grid->addWidget(originXBox_, 1, 1);
  grid->addWidget(labelY, 2, 1);
  grid->addWidget(originYBox_, 3, 1);
  grid->addWidget(tileAroundImageBox_, 6, 0, 1, 2);
  grid->addWidget(updateAllButton_, 7, 0, 1, 2);
  grid->setColumnStretch(0, 1);
}

void PlacementEditor::showPlacement(const WallpaperPlacement& entry) {
  tileAroundImageBox_->setChecked(false);
  // Indexed by the style's numeric value, so the order must match WallpaperStyle. The last slot,
  // PositionTile, repeats the custom position radio, because only the check box tells the two
  // styles apart. Fill has no slot and is ticked separately.
  QRadioButton* const buttons[] = {tileButton_,     centerButton_,  fitButton_,
                                   positionButton_, autoFitButton_, positionButton_};
  if (entry.style <= WallpaperStyle::PositionTile)
    buttons[static_cast<int>(entry.style)]->setChecked(true);
  if (entry.style == WallpaperStyle::Fill) fillButton_->setChecked(true);
  if (entry.style == WallpaperStyle::PositionTile) tileAroundImageBox_->setChecked(true);
  // The cap is applied while the value is still unsigned, as a very large one could turn negative
  // in the cast. An origin of 4000000000 becomes 99999 here, and the box's own maximum then lowers
  // it further.
  originXBox_->setValue(static_cast<int>(std::min<uint32_t>(entry.originX, 99999)));
  originYBox_->setValue(static_cast<int>(std::min<uint32_t>(entry.originY, 99999)));
  enableOriginControls();
}

void PlacementEditor::enableOriginControls() {
  // This radio stands for both Position and PositionTile, so the origins and the tiling box are
  // open for either.
  const bool position = positionButton_->isChecked();
  originXBox_->setEnabled(position);
  originYBox_->setEnabled(position);
  tileAroundImageBox_->setEnabled(position);
}

void PlacementEditor::setOriginsQuietly(int x, int y) {
  // While the blockers live, the boxes' valueChanged handlers do not run, so a reset made in
  // answer to edited() does not emit edited() again. Their destructors put the previous signal
  // state back.
  const QSignalBlocker blockX(originXBox_);
  const QSignalBlocker blockY(originYBox_);
  originXBox_->setValue(x);
  originYBox_->setValue(y);
}

void PlacementEditor::settleControls() {
  enableOriginControls();
  if (!positionButton_->isChecked()) {
    setOriginsQuietly(0, 0);
    tileAroundImageBox_->setChecked(false);
  }
}

// Writes to placement only when it returns true, so the caller's value is untouched on false. The
// origins are copied for every style, not just for a custom position.
bool PlacementEditor::chosenPlacement(WallpaperPlacement* placement) const {
  WallpaperStyle code;
  if (tileButton_->isChecked()) {
    code = WallpaperStyle::Tile;
  } else if (centerButton_->isChecked()) {
    code = WallpaperStyle::Center;
  } else if (fitButton_->isChecked()) {
    code = WallpaperStyle::Fit;
  } else if (positionButton_->isChecked()) {
    code =
        tileAroundImageBox_->isChecked() ? WallpaperStyle::PositionTile : WallpaperStyle::Position;
  } else if (autoFitButton_->isChecked()) {
    code = WallpaperStyle::AutoFit;
  } else if (fillButton_->isChecked()) {
    code = WallpaperStyle::Fill;
  } else {
    return false;
  }
  *placement = {code, static_cast<uint32_t>(originXBox_->value()),
                static_cast<uint32_t>(originYBox_->value())};
  return true;
}

}  // namespace scenerist
