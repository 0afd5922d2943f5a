// The thumbnail workers and the one synchronous generate() they run.
#include "thumbnails/Thumbnailer.h"

#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"

namespace scenerist {

namespace {

// The bitmap as an image that owns it: blue, green, red, alpha bytes are ARGB32 words on a
// little-endian machine.
QImage imageOf(imaging::Bitmap bitmap) {
  // QImage only borrows the pixels, so the bitmap moves to the heap and the image's cleanup
  // function deletes it.
  auto owned = std::make_unique<imaging::Bitmap>(std::move(bitmap));
  imaging::Bitmap* raw = owned.get();
  QImage image(
      raw->data(), static_cast<int>(raw->width()), static_cast<int>(raw->height()),
      static_cast<qsizetype>(raw->stride()), QImage::Format_ARGB32,
      [](void* p) { delete static_cast<imaging::Bitmap*>(p); }, raw);
  owned.release();
  return image;
}

// Reads each pixel as a 32-bit word with alpha in the top byte, so the image must have a 32-bit
// format.
bool opaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 255) return false;
  }
  return true;
}

QImage fitted(const QImage& image, QSize box) {
  const QSize size = fittedSize(image.size(), box);
  QImage out = size == image.size()
                   ? image
                   : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return out.convertToFormat(out.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                   : QImage::Format_RGB32);
}

}  // namespace

// Keeps the aspect ratio and never enlarges. 4000 x 3000 in a 128 x 128 box scales by 0.032 to 128
// x 96; for 1000 x 2 the height rounds to 0 and is raised to 1.
QSize fittedSize(QSize size, QSize box) {
  if (size.width() <= box.width() && size.height() <= box.height()) return size;
  const double scale =
      std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
  return QSize(std::max(1, int(std::lround(size.width() * scale))),
               std::max(1, int(std::lround(size.height() * scale))));
}

Thumbnailer::Thumbnailer(ThumbnailCache cache, QSize box, int threads, QObject* parent)
    : QObject(parent), cache_(std::move(cache)), box_(box) {
  // Lets a Thumbnail travel through queued signal connections.
  qRegisterMetaType<scenerist::Thumbnail>();
  if (threads > 0) pool_.setMaxThreadCount(threads);
}

Thumbnailer::~Thumbnailer() {
  {
    QMutexLocker lock(&mutex_);
    closing_ = true;
    urgent_.clear();
    waiting_.clear();
  }
  // Waits without the mutex, which running workers need to finish. They use the members, so they
  // must end before those are destroyed.
  pool_.waitForDone();
}

void Thumbnailer::request(const QString& path, bool urgent) {
  QMutexLocker lock(&mutex_);
  const auto found = stages_.constFind(path);
  if (found != stages_.cend()) {
    if (!urgent || *found != Stage::Waiting) return;
    // The path's older entry stays in waiting_; work() skips it because its stage no longer
    // matches that queue.
    stages_[path] = Stage::Urgent;
    urgent_.push_back(path);
  } else {
    stages_.insert(path, urgent ? Stage::Urgent : Stage::Waiting);
    (urgent ? urgent_ : waiting_).push_back(path);
  }
  // The worker is counted here, not when it starts to run, so a burst of requests cannot start
  // more than the pool's maximum.
  if (workers_ < pool_.maxThreadCount()) {
    ++workers_;
    pool_.start([this] { work(); });
  }
}

void Thumbnailer::cancelWaiting() {
  QMutexLocker lock(&mutex_);
  urgent_.clear();
  waiting_.clear();
  for (auto it = stages_.begin(); it != stages_.end();) {
    // A running picture cannot be recalled; its entry stays, so a repeated request for it is not
    // queued twice.
    if (*it == Stage::Running) {
      ++it;
    } else {
      it = stages_.erase(it);
    }
  }
}

// Counts waiting and running paths, each once even when queued twice; answers made but not yet
// delivered are not included.
int Thumbnailer::outstanding() const {
  QMutexLocker lock(&mutex_);
  return static_cast<int>(stages_.size());
}

void Thumbnailer::work() {
  for (;;) {
    QString path;
    {
      QMutexLocker lock(&mutex_);
      while (path.isEmpty() && !closing_ && (!urgent_.empty() || !waiting_.empty())) {
        const bool fromUrgent = !urgent_.empty();
        auto& queue = fromUrgent ? urgent_ : waiting_;
        QString next = std::move(queue.front());
        queue.pop_front();
        const auto stage = stages_.find(next);
        // A path asked for plainly and then urgently sits in both queues. The urgent entry is
        // taken and marked Running, so the one left in waiting_ fails this test.
        if (stage != stages_.end() && *stage == (fromUrgent ? Stage::Urgent : Stage::Waiting)) {
          *stage = Stage::Running;
          path = std::move(next);
        }
      }
      if (path.isEmpty()) {
        // Done under the same lock that found the queues empty: a later request() sees the lower
        // count and starts a new worker, so no path is left without one.
        --workers_;
        return;
      }
    }
    Thumbnail thumbnail = generate(cache_, path, box_);
    bool first = false;
    {
      QMutexLocker lock(&mutex_);
      stages_.remove(path);
      // The answer is dropped, and the next turn of the loop sees closing_ and ends the worker.
      if (closing_) continue;
      first = done_.empty();
      done_.emplace_back(std::move(path), std::move(thumbnail));
    }
    // One event for all answers made until it runs, on this object's thread; dropped with
    // the object if it goes first.
    if (first) QMetaObject::invokeMethod(this, &Thumbnailer::deliver, Qt::QueuedConnection);
  }
}

void Thumbnailer::deliver() {
  std::vector<std::pair<QString, Thumbnail>> batch;
  {
    QMutexLocker lock(&mutex_);
    // Swapped out under the lock but emitted without it, so slots may call request() or
    // cancelWaiting().
    batch.swap(done_);
  }
  for (const auto& [path, thumbnail] : batch) emit ready(path, thumbnail);
  emit batchDone();
}

Thumbnail Thumbnailer::generate(const ThumbnailCache& cache, const QString& path, QSize box) {
  Thumbnail result;
  const auto source = ThumbnailCache::describe(path);
  if (!source) return result;
  // For a file inside the cache folder the cache is neither read nor written; it is decoded each
  // time.
  const bool shared = !cache.holds(path);
  if (shared) {
    const QImage stored = cache.lookup(*source);
    if (!stored.isNull()) {
      result.status = Thumbnail::Status::Made;
      result.picture = fitted(stored, box);
      return result;
    }
    if (cache.failed(*source)) {
      result.status = Thumbnail::Status::Failed;
      return result;
    }
  }
  QImage normal;
  try {
    // At least the normal size on both axes, so the reduction below always has pixels to
    // spare: a 4000 x 3000 JPEG decodes at 500 x 375.
    imaging::DecodeOptions options;
    options.minWidth = ThumbnailCache::kNormalSize;
    options.minHeight = ThumbnailCache::kNormalSize;
    QImage decoded = imageOf(imaging::readImage(path.toStdString(), options));
    const QSize size =
        fittedSize(decoded.size(), QSize(ThumbnailCache::kNormalSize, ThumbnailCache::kNormalSize));
    // Either branch gives normal its own pixels, so the larger decoded bitmap is freed when the
    // try block ends.
    normal = size == decoded.size()
                 ? decoded.copy()
                 : decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    normal = normal.convertToFormat(opaque(normal) ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  } catch (const std::exception& e) {
    result.status = Thumbnail::Status::Failed;
    // Our limits or the memory of the moment say nothing against the file.
    if (shared && !imaging::isResourceError(e)) cache.storeFailure(*source);
    return result;
  }
  // A failed store does not matter to the caller, who still gets the picture. The source was
  // described before decoding, so if the file's time or size changes meanwhile, the next lookup
  // treats this entry as stale.
  if (shared) cache.store(*source, normal);
  result.status = Thumbnail::Status::Made;
  result.picture = fitted(normal, box);
  return result;
}

}  // namespace scenerist
