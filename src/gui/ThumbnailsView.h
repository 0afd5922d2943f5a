// The thumbnails sheet: an icon view over the thumbnail model, read-only and closed to drags.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>

namespace scenerist {

// Each cell: the 90 x 80 thumbnail box with the caption below it, on black in white. The
// current wallpaper's box is framed thicker in the highlight colour, its caption in bold.
class ThumbnailDelegate : public QStyledItemDelegate {
 public:
  // The box plus the spacing between boxes, 20 across and 30 down (the caption sits in it).
  static constexpr QSize kCell{90 + 20, 80 + 30};

  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ThumbnailsView : public QListView {
  Q_OBJECT

 public:
  explicit ThumbnailsView(QWidget* parent = nullptr);

  // The path of the first selected row; empty when none is selected.
  QString selectedPath() const;

 protected:
  // The view's own key commands (open, copy, delete, select all, type-ahead) are off; moving
  // through the sheet with the cursor keys stays.
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString& search) override;
  // Every drag is refused with no drop effect, and none starts here.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
};

}  // namespace scenerist
