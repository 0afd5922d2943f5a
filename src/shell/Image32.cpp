// The preview control.
#include "shell/Image32.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <memory>

#include "imaging/ImageReader.h"

namespace scenerist {

TImage32::TImage32(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Image32"));
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

void TImage32::LoadFromFile(const QString& path) {
  const std::string file = path.toStdString();
  const imaging::ImageSize full = imaging::ReadImageSize(file);
  // A preview never shows more pixels than the control has, so a 6000 x 4000 JPEG decodes
  // at an eighth of its size in a fraction of the time.
  const QSize want = size() * devicePixelRatioF();
  imaging::DecodeOptions options;
  options.minWidth = static_cast<uint32_t>(std::max(1, want.width()));
  options.minHeight = static_cast<uint32_t>(std::max(1, want.height()));
  auto bitmap = std::make_unique<imaging::Bitmap>(imaging::ReadImage(file, options));
  imaging::Bitmap* raw = bitmap.get();
  // Blue, green, red, alpha bytes are ARGB32 words on a little-endian machine; the image
  // borrows the bitmap's pixels and frees them with it.
  QImage picture(raw->data(), static_cast<int>(raw->width()), static_cast<int>(raw->height()),
                 static_cast<qsizetype>(raw->stride()), QImage::Format_ARGB32,
                 [](void* p) { delete static_cast<imaging::Bitmap*>(p); }, raw);
  bitmap.release();
  SetImage(std::move(picture), QSize(static_cast<int>(full.width), static_cast<int>(full.height)));
}

void TImage32::SetImage(QImage picture, QSize fullSize) {
  picture_ = std::move(picture);
  fullSize_ = picture_.isNull() ? QSize() : fullSize;
  Image32Change();
}

void TImage32::Clear() { SetImage(QImage(), QSize()); }

void TImage32::Image32Change() {
  scaled_ = QImage();
  if (picture_.isNull()) {
    fitted_ = false;
  } else {
    fitted_ = fullSize_.width() > width() || fullSize_.height() > height();
  }
  update();
}

QRect TImage32::ShownRect() const {
  if (picture_.isNull()) return {};
  QSize shown = fullSize_;
  if (fitted_) {
    const double scale = std::min(static_cast<double>(width()) / fullSize_.width(),
                                  static_cast<double>(height()) / fullSize_.height());
    shown = QSize(static_cast<int>(std::lround(fullSize_.width() * scale)),
                  static_cast<int>(std::lround(fullSize_.height() * scale)));
  }
  return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void TImage32::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (picture_.isNull()) return;
  const QRect target = ShownRect();
  if (target.isEmpty()) return;
  const QSize pixels = target.size() * devicePixelRatioF();
  if (picture_.size() == pixels) {
    painter.drawImage(target, picture_);
    return;
  }
  // Scale once per shown size rather than at every paint.
  if (scaled_.size() != pixels) {
    scaled_ = picture_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_.setDevicePixelRatio(devicePixelRatioF());
  }
  painter.drawImage(target.topLeft(), scaled_);
}

void TImage32::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && OnDoubleClick) OnDoubleClick();
}

}  // namespace scenerist
