// The filter preview and its sample picture.
#include "gui/FilterPreview.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace scenerist {

imaging::Bitmap filterPreviewSample() {
  constexpr int kSide = 32;
  imaging::Bitmap bitmap(kSide, kSide);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = bitmap.row(static_cast<uint32_t>(y)) + x * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = 255;
  };
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // A sky from blue at the top to white at the bottom.
      const int t = y * 255 / (kSide - 1);
      put(x, y, static_cast<uint8_t>(90 + t * 165 / 255), static_cast<uint8_t>(150 + t * 105 / 255),
          255);
      // A red disc with a hard rim.
      const int dx = x - 9, dy = y - 9;
      if (dx * dx + dy * dy <= 49) put(x, y, 220, 30, 30);
      // A yellow square.
      if (x >= 21 && x < 28 && y >= 3 && y < 10) put(x, y, 255, 220, 0);
      // A checkerboard of one-pixel cells: the nearest filter keeps it, the others blur it.
      if (x >= 19 && y >= 19) {
        if ((x + y) % 2) {
          put(x, y, 20, 20, 20);
        } else {
          put(x, y, 240, 240, 240);
        }
      }
      // A dark one-pixel diagonal.
      if (y >= 12 && x + y == 31 && x < 19) put(x, y, 30, 60, 30);
    }
  }
  return bitmap;
}

QImage toQImage(const imaging::Bitmap& bitmap) {
  // Blue, green, red, alpha in memory is ARGB32 on little-endian machines; the copy owns its
  // pixels.
  QImage image(static_cast<int>(bitmap.width()), static_cast<int>(bitmap.height()),
               QImage::Format_ARGB32);
  for (uint32_t y = 0; y < bitmap.height(); ++y) {
    const uint8_t* in = bitmap.row(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (uint32_t x = 0; x < bitmap.width(); ++x, in += 4)
      out[x] = qRgba(in[2], in[1], in[0], in[3]);
  }
  return image;
}

FilterPreview::FilterPreview(QWidget* parent) : QWidget(parent), sample_(filterPreviewSample()) {
  setObjectName(QStringLiteral("filterPreview"));
  setFixedSize(kWidth, kHeight);
  setFilter(filter_);
}

void FilterPreview::setFilter(imaging::ResampleFilter filter) {
  filter_ = filter;
  const int side = std::min(kWidth * int(sample_.height()) / int(sample_.width()), kHeight);
  const int width = side * int(sample_.width()) / int(sample_.height());
  picture_ = toQImage(imaging::resample(sample_, static_cast<uint32_t>(width),
                                        static_cast<uint32_t>(side), filter));
  update();
}

void FilterPreview::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  const QRect target(QPoint((width() - picture_.width()) / 2, (height() - picture_.height()) / 2),
                     picture_.size());
  painter.drawImage(target.topLeft(), picture_);
}

}  // namespace scenerist
