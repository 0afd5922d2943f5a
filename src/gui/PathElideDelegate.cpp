// The list box's row texts, cut where the file name stays.
#include "gui/PathElideDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

namespace scenerist {

QString elidePath(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  // With no slash in the text, lastIndexOf gives -1, so the whole text becomes the name and the
  // folder stays empty; "a/b.png" splits into "a/" and "b.png".
  const QString name = text.mid(text.lastIndexOf(u'/') + 1);
  const QString folder = text.left(text.size() - name.size());
  const int room = width - metrics.horizontalAdvance(name);
  const QString ellipsis(QChar(0x2026));
  // room is negative when the name alone is wider than the row. With a width of 200 and a name of
  // 150 pixels, the folder is cut to the remaining 50.
  if (folder.isEmpty() || room < metrics.horizontalAdvance(ellipsis))
    return metrics.elidedText(name, Qt::ElideMiddle, width);
  return metrics.elidedText(folder, Qt::ElideMiddle, room) + name;
}

void PathElideDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
  // The base class fills in the text that is cut below, so it has to run first.
  QStyledItemDelegate::initStyleOption(option, index);
  if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay)) return;
  // The style keeps a margin each side of the text.
  const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, option->widget) + 1;
  option->text = elidePath(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
}

}  // namespace scenerist
