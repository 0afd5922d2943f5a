// The list box's rows: a path too long for its row loses part of its folders, not its file name.
#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

namespace scenerist {

// text as it fits in width pixels: whole when it fits; otherwise the folders cut in the middle
// before the whole file name; only a file name wider than the row is itself cut in the middle.
QString elidePath(const QString& text, const QFontMetrics& metrics, int width);

class PathElideDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace scenerist
