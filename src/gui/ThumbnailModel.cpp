// The thumbnails sheet's model: rows in list order, pictures from the workers.
#include "gui/ThumbnailModel.h"

#include <algorithm>
#include <utility>

#include "gui/WallpaperListView.h"

namespace scenerist {

namespace {

const char kHint[] = "Double-click thumbnail to view image";

}  // namespace

// Answers arrive in two steps: ready hands over one thumbnail, which answered() sets aside, and
// batchDone then lets publish() turn the waiting ones into rows.
ThumbnailModel::ThumbnailModel(ThumbnailCache cache, QObject* parent)
    : QAbstractListModel(parent), thumbnailer_(std::move(cache), kBox) {
  // Counted in KB.
  setPictureMemory(kPictureMemory);
  connect(&thumbnailer_, &Thumbnailer::ready, this, &ThumbnailModel::answered);
  // Rows are added once per batch of answers: one insertion for many rows.
  connect(&thumbnailer_, &Thumbnailer::batchDone, this, [this] {
    // The flag is set when an answer to the current loading was set aside. A batch that merely
    // brought back dropped pictures has no rows to add.
    if (!unpublished_) return;
    unpublished_ = false;
    if (loading_) publish();
  });
}

void ThumbnailModel::setPictureMemory(qsizetype bytes) {
  // The default of 48 MB gives a limit of 49152. Sizes under 1 KB round up to 1, and lowering the
  // limit drops pictures at once.
  pictures_.setMaxCost(std::max<qsizetype>(1, bytes / 1024));
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return row.caption;
    case Qt::DecorationRole: {
      // Without this check each repaint of a failed row would ask the workers for the file again.
      if (row.failed) return {};
      // The lookup also marks the picture as recently used, which decides what the cache drops
      // first.
      if (const QImage* picture = pictures_.object(row.path)) return *picture;
      // Dropped to save memory: shown rows go before everything still waiting.
      const_cast<Thumbnailer&>(thumbnailer_).request(row.path, true);
      // The cell stays blank for now; when the picture arrives, answered() emits dataChanged and
      // the view asks again.
      return {};
    }
    case Qt::ToolTipRole:
      return QString::fromLatin1(kHint);
    case Qt::UserRole:
      return row.failed;
    case kCurrentRole:
      // With no current wallpaper no row is marked. Letter case is ignored, so the same path
      // spelled differently still matches.
      return !current_.isEmpty() && row.path.compare(current_, Qt::CaseInsensitive) == 0;
    default:
      return {};
  }
}

void ThumbnailModel::setCurrentPath(const QString& path) {
  if (path == current_) return;
  current_ = path;
  // Only the shown cells are painted again, however long the sheet.
  if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {kCurrentRole});
}

Qt::ItemFlags ThumbnailModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Neither editable nor draggable, and nothing drops on it.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ThumbnailModel::load(const QStringList& paths) {
  // Ends an earlier loading, with its finished() signal, before the new state is set. Rows already
  // present stay, and the new ones are added after them.
  stop();
  loading_ = true;
  order_ = paths;
  next_ = 0;
  early_.clear();
  // The set holds a repeated path once, while order_ keeps each occurrence and so yields a row for
  // each.
  awaited_ = QSet<QString>(paths.cbegin(), paths.cend());
  for (const QString& path : paths) thumbnailer_.request(path);
  // With nothing requested no answer would ever end the loading.
  if (paths.isEmpty()) endLoading();
}

void ThumbnailModel::stop() {
  if (!loading_) return;
  thumbnailer_.cancelWaiting();
  endLoading();
}

void ThumbnailModel::clear() {
  stop();
  // stop() returns early when nothing is loading, but data() may have requests waiting for dropped
  // pictures.
  thumbnailer_.cancelWaiting();
  beginResetModel();
  rows_.clear();
  rowsOf_.clear();
  pictures_.clear();
  endResetModel();
}

void ThumbnailModel::endLoading() {
  loading_ = false;
  unpublished_ = false;
  order_.clear();
  early_.clear();
  awaited_.clear();
  // Emitted last, when the state is already reset, so a slot may start a new loading.
  emit finished();
}

void ThumbnailModel::keep(const QString& path, const QImage& picture) const {
  // Cost in KB, at least 1. A 90 x 80 picture with 4 bytes per pixel has 28800 bytes and costs 28,
  // so the default limit holds about 1755 of them. The cache owns the new QImage.
  const qsizetype cost = std::max<qsizetype>(1, picture.sizeInBytes() / 1024);
  pictures_.insert(path, new QImage(picture), cost);
}

void ThumbnailModel::answered(const QString& path, const Thumbnail& thumbnail) {
  // The first answer for an awaited path is set aside. Its entry stays in early_ until the loading
  // ends, so a later answer for that path goes on to the picture update below.
  if (loading_ && awaited_.contains(path) && !early_.contains(path)) {
    early_.insert(path, thumbnail);
    unpublished_ = true;
    return;
  }
  // A picture asked for again after it was dropped.
  const auto rows = rowsOf_.constFind(path);
  if (rows == rowsOf_.cend() || thumbnail.status != Thumbnail::Status::Made) return;
  keep(path, thumbnail.picture);
  for (const int row : *rows) emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

// Adds rows up to the first path still unanswered. For A, B, C with A and C answered, it adds A
// and leaves next_ at 1; once B is answered it adds B and C, and next_ is 3.
void ThumbnailModel::publish() {
  const int first = next_;
  std::vector<Row> added;
  while (next_ < order_.size()) {
    const QString& path = order_[next_];
    const auto found = early_.find(path);
    if (found == early_.end()) break;
    ++next_;
    // A missing file gets no row but has already moved next_, so the progress counts it.
    if (found->status == Thumbnail::Status::Missing) continue;
    if (found->status == Thumbnail::Status::Made && !found->picture.isNull()) {
      keep(path, found->picture);
      // Kept once; a second row of the same file finds it there.
      found->picture = QImage();
    }
    added.push_back({path, fileNamePart(path), found->status == Thumbnail::Status::Failed});
  }
  if (!added.empty()) {
    const int start = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), start, start + static_cast<int>(added.size()) - 1);
    for (Row& row : added) {
      // Must come before the push, while the size is still the new row's number and row.path has
      // not been moved away.
      rowsOf_[row.path].append(static_cast<int>(rows_.size()));
      rows_.push_back(std::move(row));
    }
    endInsertRows();
    // A view told of the rows may have stopped or cleared the loading.
    if (!loading_) return;
  }
  if (next_ != first) emit progress(next_);
  // The last progress() goes out before finished().
  if (next_ == order_.size()) endLoading();
}

SheetItem ThumbnailModel::sheetItem(int row) const {
  // The row is not checked; the caller must pass one below rowCount().
  const Row& item = rows_[static_cast<size_t>(row)];
  SheetItem sheetItem{item.path, item.caption, QImage(), item.failed};
  if (item.failed) return sheetItem;
  if (const QImage* picture = pictures_.object(item.path)) {
    sheetItem.picture = *picture;
    return sheetItem;
  }
  const Thumbnail again = Thumbnailer::generate(thumbnailer_.cache(), item.path, kBox);
  if (again.status == Thumbnail::Status::Made) sheetItem.picture = again.picture;
  // A file that can no longer be read is marked failed in the returned item; the model's own row
  // stays as it was.
  sheetItem.failed = again.status != Thumbnail::Status::Made;
  return sheetItem;
}

QList<SheetItem> ThumbnailModel::sheet() const {
  QList<SheetItem> items;
  items.reserve(rowCount());
  // The returned list keeps all its pictures alive together, outside the limit set by
  // setPictureMemory().
  for (int row = 0; row < rowCount(); ++row) items.append(sheetItem(row));
  return items;
}

}  // namespace scenerist
