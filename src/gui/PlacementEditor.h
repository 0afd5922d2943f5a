// The strip under the list box that shows and edits the selected items' placement: the style,
// the origin of a custom position and whether the image is tiled around it.
#pragma once

#include <QWidget>

#include "engine/WallpaperTypes.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace scenerist {

class PlacementEditor : public QWidget {
  Q_OBJECT

 public:
  explicit PlacementEditor(QWidget* parent = nullptr);

  // Shows an item's placement. The change signals still come, so the window keeps them from
  // writing while it fills the controls.
  void showPlacement(const WallpaperPlacement& entry);
  // The placement the controls show; false when no style is ticked.
  bool chosenPlacement(WallpaperPlacement* placement) const;
  // After a user's change: the origin controls follow the style, and a style without an
  // origin puts it back to 0, 0.
  void settleControls();

 signals:
  // The user changed the style, an origin or the tiling around the image.
  void edited();
  // The user asked to give every item the placement shown.
  void updateAllRequested();

 private:
  void enableOriginControls();
  void setOriginsQuietly(int x, int y);

  QButtonGroup* styleGroup_ = nullptr;
  QRadioButton* tileButton_ = nullptr;
  QRadioButton* centerButton_ = nullptr;
  QRadioButton* fitButton_ = nullptr;
  QRadioButton* positionButton_ = nullptr;
  QRadioButton* autoFitButton_ = nullptr;
  QRadioButton* fillButton_ = nullptr;
  QSpinBox* originXBox_ = nullptr;
  QSpinBox* originYBox_ = nullptr;
  QCheckBox* tileAroundImageBox_ = nullptr;
  QPushButton* updateAllButton_ = nullptr;
};

}  // namespace scenerist
