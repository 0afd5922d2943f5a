// The wallpaper list box's model over the engine and its view.
#include "shell/ListBoxPics.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "engine/WallpaperObj.h"
#include "shell/ConfigRec.h"

namespace scenerist {

int TWallpaperListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant TWallpaperListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !Wallpaper || index.row() < 0 ||
      index.row() >= Wallpaper->Count())
    return {};
  const QString& path = Wallpaper->PathAt(index.row());
  return Config.ShowPaths ? path : FileNamePart(path);
}

void TWallpaperListModel::Refill() {
  beginResetModel();
  rows_ = Wallpaper ? Wallpaper->Count() : 0;
  endResetModel();
}

void TWallpaperListModel::RemoveRow(int index) {
  if (index < 0 || index >= rows_) return;
  beginRemoveRows(QModelIndex(), index, index);
  --rows_;
  endRemoveRows();
}

QString FileNamePart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

TListBoxPics::TListBoxPics(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("ListBoxPics"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every row has the same height: the view then lays out 100,000 rows without measuring each.
  setUniformItemSizes(true);
  setMouseTracking(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Drops are ours, not the model's: the view never moves its own rows by dragging.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
}

void TListBoxPics::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects; the context menu acts on the selection as it was.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QListView::mousePressEvent(event);
}

void TListBoxPics::mouseMoveEvent(QMouseEvent* event) {
  const bool empty = !model() || model()->rowCount() == 0;
  setToolTip(empty ? kEmptyHint : QString());
  QListView::mouseMoveEvent(event);
}

void TListBoxPics::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QListView::mouseDoubleClickEvent(event);
  if (OnDoubleClick) OnDoubleClick();
}

void TListBoxPics::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (OnEnter) OnEnter();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Insert) {
    if (OnInsert) OnInsert();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

QStringList DroppedFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

void TListBoxPics::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TListBoxPics::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TListBoxPics::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  const QStringList paths = DroppedFiles(event->mimeData());
  event->acceptProposedAction();
  // The add runs once the drop is over, so the file manager is not kept waiting for it.
  QMetaObject::invokeMethod(
      this,
      [this, paths] {
        if (OnDropFiles) OnDropFiles(paths);
      },
      Qt::QueuedConnection);
}

}  // namespace scenerist
