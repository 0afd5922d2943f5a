// The wallpaper list box's model over the engine and its view.
#include "gui/WallpaperListView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>

#include "engine/WallpaperEngine.h"
#include "gui/PathElideDelegate.h"
#include "session/Settings.h"

namespace scenerist {

WallpaperListModel::WallpaperListModel(const WallpaperEngine& engine, const Settings& settings,
                                       QObject* parent)
    : QAbstractListModel(parent), engine_(engine), settings_(settings) {}

int WallpaperListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant WallpaperListModel::data(const QModelIndex& index, int role) const {
  if (index.row() < 0 || index.row() >= engine_.count()) return {};
  const QString& path = engine_.pathAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return settings_.showPaths ? path : fileNamePart(path);
    case Qt::FontRole: {
      // Bold in the view's own font and colours: readable in any theme.
      if (engine_.currentWallpaper.isEmpty() ||
          path.compare(engine_.currentWallpaper, Qt::CaseInsensitive) != 0)
        return {};
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    default:
      return {};
  }
}

void WallpaperListModel::refill() {
  beginResetModel();
  rows_ = engine_.count();
  marked_ = engine_.currentWallpaper;
  endResetModel();
}

void WallpaperListModel::removeRow(int index) {
  if (index < 0 || index >= rows_) return;
  beginRemoveRows(QModelIndex(), index, index);
  --rows_;
  endRemoveRows();
}

void WallpaperListModel::rowsChanged(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, rows_ - 1);
  if (first > last) return;
  emit dataChanged(index(first), index(last), {Qt::DisplayRole});
}

void WallpaperListModel::currentChanged() {
  for (const QString& path : {marked_, engine_.currentWallpaper}) {
    const int row = path.isEmpty() ? -1 : engine_.indexOf(path);
    if (row >= 0 && row < rows_) emit dataChanged(index(row), index(row), {Qt::FontRole});
  }
  marked_ = engine_.currentWallpaper;
}

QString fileNamePart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

WallpaperListView::WallpaperListView(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("wallpaperList"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every row has the same height: the view then lays out 100,000 rows without measuring each.
  setUniformItemSizes(true);
  // A long path loses its folders' middle, not the file name at its end.
  setTextElideMode(Qt::ElideMiddle);
  setItemDelegate(new PathElideDelegate(this));
  setMouseTracking(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Drops are ours, not the model's: the view never moves its own rows by dragging.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
}

void WallpaperListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The context menu acts on the row clicked: one outside the selection becomes the
    // selection, one inside keeps it, as file managers do.
    const QModelIndex row = indexAt(event->position().toPoint());
    if (row.isValid() && !selectionModel()->isSelected(row))
      selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    event->accept();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QListView::mousePressEvent(event);
}

void WallpaperListView::mouseMoveEvent(QMouseEvent* event) {
  const bool empty = !model() || model()->rowCount() == 0;
  setToolTip(empty ? kEmptyHint : QString());
  QListView::mouseMoveEvent(event);
}

void WallpaperListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QListView::mouseDoubleClickEvent(event);
  if (onDoubleClick) onDoubleClick();
}

void WallpaperListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (onEnter) onEnter();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Insert) {
    if (onInsert) onInsert();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Delete) {
    if (onDelete) onDelete();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

QStringList droppedFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

void WallpaperListView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void WallpaperListView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void WallpaperListView::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  const QStringList paths = droppedFiles(event->mimeData());
  event->acceptProposedAction();
  // The add runs once the drop is over, so the file manager is not kept waiting for it.
  QMetaObject::invokeMethod(
      this,
      [this, paths] {
        if (onDropFiles) onDropFiles(paths);
      },
      Qt::QueuedConnection);
}

}  // namespace scenerist
