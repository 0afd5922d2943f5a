// The preview control.
#include "gui/ImagePreview.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <memory>

#include "imaging/ImageReader.h"

namespace scenerist {

ImagePreview::ImagePreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("preview"));
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

void ImagePreview::loadFromFile(const QString& path) {
  const std::string file = path.toStdString();
  const imaging::ImageSize full = imaging::readImageSize(file);
  // A preview never shows more pixels than the control has, so a 6000 x 4000 JPEG decodes
  // at an eighth of its size in a fraction of the time.
  const QSize want = size() * devicePixelRatioF();
  imaging::DecodeOptions options;
  options.minWidth = static_cast<uint32_t>(std::max(1, want.width()));
  options.minHeight = static_cast<uint32_t>(std::max(1, want.height()));
  auto bitmap = std::make_unique<imaging::Bitmap>(imaging::readImage(file, options));
  imaging::Bitmap* raw = bitmap.get();
  // Blue, green, red, alpha bytes are ARGB32 words on a little-endian machine; the image
  // borrows the bitmap's pixels and frees them with it.
  QImage picture(
      raw->data(), static_cast<int>(raw->width()), static_cast<int>(raw->height()),
      static_cast<qsizetype>(raw->stride()), QImage::Format_ARGB32,
      [](void* p) { delete static_cast<imaging::Bitmap*>(p); }, raw);
  bitmap.release();
  setImage(std::move(picture), QSize(static_cast<int>(full.width), static_cast<int>(full.height)));
}

void ImagePreview::setImage(QImage picture, QSize fullSize) {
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
