// The thumbnails sheet's view and the painting of its cells.
#include "gui/ThumbnailsView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QPainter>

#include "gui/ThumbnailModel.h"

namespace scenerist {

// Paints the sheet's cells by hand and narrows a list view down to browsing one cell at a time.
// The constructor installs the delegate and sets the grid to the same fixed size that sizeHint
// returns, so paint can place box and caption at fixed offsets within a cell. Image, caption and
// current mark reach paint through the model's roles; selection and hover come from the option's
// state. Navigation keys go on to the base class, while other keys, type-ahead and drags stop
// here.
void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  painter->save();
  const QRect cell = option.rect;
  const QPalette& palette = option.palette;
  if (option.state & QStyle::State_Selected)
    painter->fillRect(cell.adjusted(2, 0, -2, 0),
                      palette.color(QPalette::Active, QPalette::Highlight));
  // With a 90 x 80 box in a 110 x 110 cell, the box starts 10 across and 4 down, and the caption
  // gets the 23 rows from 86 to 108.
  const QSize boxSize = ThumbnailModel::kBox;
  const QRect box(cell.left() + (cell.width() - boxSize.width()) / 2, cell.top() + 4,
                  boxSize.width(), boxSize.height());
  const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
  if (!picture.isNull()) {
    // Bounding by the picture's own size shrinks but never enlarges: 900 x 400 becomes 90 x 40,
    // while 45 x 20 would scale to 90 x 40 and is cut back to 45 x 20.
    const QSize shown =
        picture.size().scaled(boxSize, Qt::KeepAspectRatio).boundedTo(picture.size());
    const QRect target(box.left() + (box.width() - shown.width()) / 2,
                       box.top() + (box.height() - shown.height()) / 2, shown.width(),
                       shown.height());
    painter->drawImage(target, picture);
  }
  const bool selected = option.state & QStyle::State_Selected;
  const bool current = index.data(ThumbnailModel::kCurrentRole).toBool();
  if (current) {
    // On the highlight of a selected cell, the highlight's own text colour stands out.
    painter->setPen(QPen(
        palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Highlight),
        3));
  } else {
    painter->setPen(option.state & QStyle::State_MouseOver ? QPen(Qt::white, 2)
                                                           : QPen(Qt::white));
  }
  // A pen-drawn rectangle reaches one pixel past its width and height, so one is taken off to keep
  // the frame's line on the box's edge.
  painter->drawRect(box.adjusted(0, 0, -1, -1));
  const QRect text(cell.left() + 2, box.bottom() + 3, cell.width() - 4,
                   cell.bottom() - box.bottom() - 3);
  painter->setPen(selected ? palette.color(QPalette::Active, QPalette::HighlightedText)
                           : QColor(Qt::white));
  QFont font = option.font;
  font.setBold(current);
  painter->setFont(font);
  // Measured with the font just chosen, because a bold caption is wider and has to be elided
  // earlier.
  const QString caption = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideMiddle, text.width());
  painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop, caption);
  painter->restore();
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return kCell;
}

ThumbnailsView::ThumbnailsView(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("thumbnailsView"));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  // Lets the view ask for one size hint and use it for all cells; this holds because sizeHint
  // ignores the index.
  setUniformItemSizes(true);
  setGridSize(ThumbnailDelegate::kCell);
  setSpacing(0);
  setItemDelegate(new ThumbnailDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  // This also switches drop acceptance off, so it must come before the calls that switch it on
  // again.
  setDragDropMode(QAbstractItemView::NoDragDrop);
  // Drags come here to be refused.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(true);
  setContextMenuPolicy(Qt::NoContextMenu);
  setToolTip(QStringLiteral("Double-click thumbnail to view image"));

  QPalette colors = palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colors.setColor(group, QPalette::Base, Qt::black);
    colors.setColor(group, QPalette::Text, Qt::white);
  }
  // The selection keeps the highlight when the sheet loses the focus.
  colors.setColor(QPalette::Inactive, QPalette::Highlight,
                  colors.color(QPalette::Active, QPalette::Highlight));
  colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  colors.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(colors);
}

QString ThumbnailsView::selectedPath() const {
  const auto* sheet = qobject_cast<const ThumbnailModel*>(model());
  // A missing model, or one of another type, gives an empty path just as an empty selection does.
  if (!sheet || !selectionModel()) return {};
  const QModelIndexList rows = selectionModel()->selectedIndexes();
  if (rows.isEmpty()) return {};
  return sheet->pathAt(rows.first().row());
}

// A navigation key held with a modifier, such as Shift+Left, is ignored too. Ignored events travel
// on to the parent widget, which can then use them for its own commands.
void ThumbnailsView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (event->modifiers() == Qt::NoModifier) {
        QListView::keyPressEvent(event);
        return;
      }
      break;
    default:
      break;
  }
  event->ignore();
}

void ThumbnailsView::keyboardSearch(const QString&) {}

void ThumbnailsView::dragEnterEvent(QDragEnterEvent* event) {
  event->setDropAction(Qt::IgnoreAction);
  event->ignore();
}

// Overridden as well as the enter event, since the base class would otherwise decide for itself on
// each move.
void ThumbnailsView::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::IgnoreAction);
  event->ignore();
}

void ThumbnailsView::dropEvent(QDropEvent* event) {
  event->setDropAction(Qt::IgnoreAction);
  event->ignore();
}

void ThumbnailsView::startDrag(Qt::DropActions) {}

}  // namespace scenerist
