// The preview control.
#include "gui/ImagePreview.h"

#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>

#include "imaging/ImageReader.h"

namespace scenerist {

ImagePreview::ImagePreview(QWidget* parent) : QWidget(parent) {
  decoder_.setMaxThreadCount(1);
  setObjectName(QStringLiteral("preview"));
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

namespace {

// Pictures up to this many pixels decode in a few milliseconds at most: they are shown at once,
// without a blank control in between.
constexpr int64_t kDecodedAtOnce = 1 << 20;

// Blue, green, red, alpha bytes are ARGB32 words on a little-endian machine; the image
// borrows the bitmap's pixels and frees them with it.
QImage decodePicture(const std::string& file, const imaging::DecodeOptions& options) {
  auto bitmap = std::make_unique<imaging::Bitmap>(imaging::readImage(file, options));
  imaging::Bitmap* raw = bitmap.get();
  QImage picture(
      raw->data(), static_cast<int>(raw->width()), static_cast<int>(raw->height()),
      static_cast<qsizetype>(raw->stride()), QImage::Format_ARGB32,
      [](void* p) { delete static_cast<imaging::Bitmap*>(p); }, raw);
  bitmap.release();
  return picture;
}

struct Decoded {
  QImage picture;
  std::exception_ptr error;
};

}  // namespace

ImagePreview::~ImagePreview() {
  // Queued decodes see themselves stale and end at once; the running one is waited for.
  newRequest();
  decoder_.clear();
  decoder_.waitForDone();
}

quint64 ImagePreview::newRequest() {
  loading_ = false;
  return ++request_;
}

imaging::DecodeOptions ImagePreview::decodeOptions() const {
  // A preview never shows more pixels than the control has, so a 6000 x 4000 JPEG decodes
  // at an eighth of its size in a fraction of the time.
  const QSize want = size() * devicePixelRatioF();
  imaging::DecodeOptions options;
  options.minWidth = static_cast<uint32_t>(std::max(1, want.width()));
  options.minHeight = static_cast<uint32_t>(std::max(1, want.height()));
  return options;
}

void ImagePreview::loadFromFile(const QString& path) {
  const std::string file = path.toStdString();
  const imaging::ImageSize full = imaging::readImageSize(file);
  QImage picture = decodePicture(file, decodeOptions());
  setImage(std::move(picture), QSize(static_cast<int>(full.width), static_cast<int>(full.height)));
}

void ImagePreview::showFile(const QString& path,
                            std::function<void(const std::exception&)> failed) {
  const std::string file = path.toStdString();
  clear();
  const imaging::ImageSize full = imaging::readImageSize(file);
  const QSize fullSize(static_cast<int>(full.width), static_cast<int>(full.height));
  if (static_cast<int64_t>(full.width) * full.height <= kDecodedAtOnce) {
    setImage(decodePicture(file, decodeOptions()), fullSize);
    return;
  }
  fullSize_ = fullSize;
  const quint64 request = newRequest();
  loading_ = true;
  auto* watcher = new QFutureWatcher<Decoded>(this);
  connect(watcher, &QFutureWatcher<Decoded>::finished, this,
          [this, watcher, request, fullSize, failed = std::move(failed)] {
            watcher->deleteLater();
            if (request != request_) return;
            Decoded result = watcher->result();
            if (!result.error) {
              setImage(std::move(result.picture), fullSize);
              return;
            }
            clear();
            try {
              std::rethrow_exception(result.error);
            } catch (const std::exception& e) {
              if (failed) failed(e);
            }
          });
  watcher->setFuture(
      QtConcurrent::run(&decoder_, [this, file, options = decodeOptions(), request]() -> Decoded {
        if (request != request_) return {};
        try {
          return {decodePicture(file, options), nullptr};
        } catch (...) {
          return {QImage(), std::current_exception()};
        }
      }));
}

void ImagePreview::setImage(QImage picture, QSize fullSize) {
  newRequest();
  picture_ = std::move(picture);
  fullSize_ = picture_.isNull() ? QSize() : fullSize;
  decideFit();
}

void ImagePreview::clear() { setImage(QImage(), QSize()); }

QSize ImagePreview::devicePixels() const {
  const double ratio = devicePixelRatioF();
  return QSize(static_cast<int>(std::lround(width() * ratio)),
               static_cast<int>(std::lround(height() * ratio)));
}

void ImagePreview::decideFit() {
  scaled_ = QImage();
  if (picture_.isNull()) {
    fitted_ = false;
  } else {
    // Decided in the screen's own pixels: on a scaled display an image that fits is still
    // shown pixel for pixel, neither blown up nor shrunk.
    const QSize area = devicePixels();
    fitted_ = fullSize_.width() > area.width() || fullSize_.height() > area.height();
  }
  update();
}

QRect ImagePreview::shownPixelRect() const {
  if (picture_.isNull()) return {};
  const QSize area = devicePixels();
  QSize shown = fullSize_;
  if (fitted_) {
    const double scale = std::min(static_cast<double>(area.width()) / fullSize_.width(),
                                  static_cast<double>(area.height()) / fullSize_.height());
    shown = QSize(static_cast<int>(std::lround(fullSize_.width() * scale)),
                  static_cast<int>(std::lround(fullSize_.height() * scale)));
  }
  return QRect(QPoint((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2),
               shown);
}

QRect ImagePreview::shownRect() const {
  const QRect pixels = shownPixelRect();
  if (pixels.isNull()) return {};
  const double ratio = devicePixelRatioF();
  return QRectF(pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio,
                pixels.height() / ratio)
      .toRect();
}

void ImagePreview::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (picture_.isNull()) return;
  const QRect pixels = shownPixelRect();
  if (pixels.isEmpty()) return;
  const double ratio = devicePixelRatioF();
  // Placed on whole device pixels, so an unscaled image lands one pixel on one screen pixel.
  const QRectF target(pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio,
                      pixels.height() / ratio);
  if (picture_.size() == pixels.size()) {
    painter.drawImage(target, picture_, QRectF(picture_.rect()));
    return;
  }
  // Scale once per shown size rather than at every paint.
  if (scaled_.size() != pixels.size())
    scaled_ = picture_.scaled(pixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  painter.drawImage(target, scaled_, QRectF(scaled_.rect()));
}

void ImagePreview::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
}

}  // namespace scenerist
