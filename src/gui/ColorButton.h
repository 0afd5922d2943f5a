// A colour button that drops down a palette of twenty colours and an "&Other" button opening
// the system colour dialog.
#pragma once

#include <QColor>
#include <QToolButton>

class QMenu;

namespace scenerist {

class ColorButton : public QToolButton {
  Q_OBJECT

 public:
  // The palette, row by row, four to a row.
  static const QColor kPalette[20];

  explicit ColorButton(QWidget* parent = nullptr);

  QColor color() const { return color_; }
  // Shows the colour and reports it through colorChanged, as a pick by the user does.
  void setColor(const QColor& color);

  // The drop-down palette; its swatches are named "colorSwatch0" to "colorSwatch19" and its
  // last button "otherColorButton".
  QMenu* paletteMenu() const { return palette_; }

 signals:
  void colorChanged(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void pickOther();

  QColor color_ = Qt::black;
  QMenu* palette_ = nullptr;
};

}  // namespace scenerist
