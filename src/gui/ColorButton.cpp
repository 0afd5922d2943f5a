// The colour button with its twenty-colour palette.
#include "gui/ColorButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace scenerist {

// Draws a button with the current colour as a bar and drops down a menu of swatches plus a button
// for the colour dialog. The constructor builds the menu once, and each swatch remembers its index
// into this table. Swatch clicks and accepted dialog picks both end in setColor, which stores the
// colour, repaints and emits colorChanged.
const QColor ColorButton::kPalette[20] = {
    {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {191, 215, 191},
    {0, 0, 0},       {127, 0, 0},   {0, 127, 0},   {0, 0, 127},   {159, 191, 239},
    {191, 191, 191}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 247, 239},
    {127, 127, 127}, {127, 127, 0}, {0, 127, 127}, {127, 0, 127}, {159, 159, 159},
};

ColorButton::ColorButton(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("colorButton"));
  setPopupMode(QToolButton::InstantPopup);
  setMinimumSize(56, 24);

  palette_ = new QMenu(this);
  palette_->setObjectName(QStringLiteral("colorPalette"));
  auto* panel = new QWidget(palette_);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  for (int i = 0; i < 20; ++i) {
    auto* swatch = new QPushButton(panel);
    swatch->setObjectName(QStringLiteral("colorSwatch%1").arg(i));
    swatch->setFixedSize(22, 22);
    swatch->setFocusPolicy(Qt::NoFocus);
    swatch->setToolTip(QStringLiteral("%1, %2, %3")
                           .arg(kPalette[i].red())
                           .arg(kPalette[i].green())
                           .arg(kPalette[i].blue()));
    swatch->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid gray;").arg(kPalette[i].name()));
    // Clicking a widget embedded in a menu does not dismiss the menu, so the handler closes it
    // itself.
    connect(swatch, &QPushButton::clicked, this, [this, i] {
      palette_->close();
      setColor(kPalette[i]);
    });
    // Four to a row: swatch 6 lands in row 1, column 2.
    grid->addWidget(swatch, i / 4, i % 4);
  }
  layout->addLayout(grid);
  auto* other = new QPushButton(QStringLiteral("&Other"), panel);
  other->setObjectName(QStringLiteral("otherColorButton"));
  connect(other, &QPushButton::clicked, this, [this] {
    palette_->close();
    pickOther();
  });
  layout->addWidget(other);
  // A menu holds actions, not widgets; this wrapper lets the whole panel act as one entry and
  // takes ownership of it.
  auto* action = new QWidgetAction(palette_);
  action->setDefaultWidget(panel);
  palette_->addAction(action);
  setMenu(palette_);

  // The colour dialog's custom colours start out white.
  for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::white);
}

// Emits even when the colour is unchanged, so a slot that calls setColor on the same button would
// recurse without end.
void ColorButton::setColor(const QColor& color) {
  color_ = color;
  update();
  emit colorChanged(color_);
}

void ColorButton::pickOther() {
  QColorDialog dialog(color_, window());
  dialog.setObjectName(QStringLiteral("colorDialog"));
  // Cancelling keeps the old colour and emits nothing.
  if (dialog.exec() != QDialog::Accepted) return;
  const QColor picked = dialog.selectedColor();
  if (picked.isValid()) setColor(picked);
}

void ColorButton::paintEvent(QPaintEvent* event) {
  // The base class paints first; otherwise it would cover the bar.
  QToolButton::paintEvent(event);
  // The colour as a bar inside the button's frame, left of the drop-down arrow.
  QPainter painter(this);
  // The extra 12 on the right leaves room for the arrow: a 56 x 24 button gets a 34 x 14 bar.
  QRect bar = rect().adjusted(5, 5, -5 - 12, -5);
  painter.setPen(QWidget::palette().color(QPalette::WindowText));
  painter.setBrush(color_);
  // A one-pixel outline extends one pixel beyond the rectangle's width and height, hence the
  // reduction.
  painter.drawRect(bar.adjusted(0, 0, -1, -1));
}

}  // namespace scenerist
