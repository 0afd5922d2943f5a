// The canvas's life: its cairo surface, the work budget, saved states and the finished picture.
#include "imaging/codecs/MetafileCanvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "imaging/codecs/CanvasSupport.h"

namespace scenerist::imaging::codecs::metafile {
namespace {

// Takes one metafile drawing from an empty canvas to a finished bitmap. The constructor has cairo
// draw straight into the memory of bitmap_, save and restore keep drawing states on a stack, and
// charge adds up work until the budget is passed. finish shuts cairo down and converts the pixels
// in place, so it must be the last call.
constexpr size_t kMaxSavedStates = 65536;

}  // namespace

// A 1000 x 1000 canvas gets 256,000,000 + 268,435,456 units; from 32,505,856 pixels up, the
// ceiling of 2^33 applies.
uint64_t workBudget(uint32_t width, uint32_t height) {
  const uint64_t area = uint64_t{width} * height;
  return std::min<uint64_t>(area * 256 + (uint64_t{1} << 28), uint64_t{1} << 33);
}

CanvasSize reducedSize(uint32_t width, uint32_t height, uint32_t minWidth, uint32_t minHeight) {
  CanvasSize c{width, height, {}};
  if (minWidth == 0 && minHeight == 0) return c;
  // The larger ratio wins so that both minimums are met: 1000 x 500 with a minimum of 100 x 100
  // gives 0.2, a 200 x 100 canvas.
  const double s = std::max(double(minWidth) / width, double(minHeight) / height);
  if (s >= 1) return c;
  c.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(width * s)));
  c.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(height * s)));
  // Taken from the rounded size rather than from s, so the full picture still ends exactly at the
  // canvas edges.
  c.scale.xx = double(c.width) / width;
  c.scale.yy = double(c.height) / height;
  return c;
}

MetafileCanvas::MetafileCanvas(uint32_t width, uint32_t height, uint64_t budget)
    : bitmap_(width, height), width_(width), height_(height), budget_(budget) {
  checkCanvasSize(width, height);
  if (width == 0 || height == 0) throwCorrupt("Damaged metafile: the picture has no size");
  bitmap_.fillShape(0, 0, 0, 0);
  surface_ = cairo_image_surface_create_for_data(bitmap_.data(), CAIRO_FORMAT_ARGB32,
                                                 static_cast<int>(width), static_cast<int>(height),
                                                 static_cast<int>(bitmap_.stride()));
  cr_ = cairo_create(surface_);
  // The context takes on a failure of the surface, so one check covers both calls. The destructor
  // does not run when a constructor throws, hence the release here.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    cr_ = nullptr, surface_ = nullptr;
    throw ImageResourceError("Not enough memory to draw the metafile");
  }
}

MetafileCanvas::~MetafileCanvas() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

void MetafileCanvas::setFrame(const Matrix& deviceToCanvas, double pxPerMmX, double pxPerMmY) {
  frame_ = deviceToCanvas;
  pxPerMmX_ = pxPerMmX;
  pxPerMmY_ = pxPerMmY;
}

void MetafileCanvas::charge(uint64_t units) {
  spent_ += units;
  if (spent_ > budget_) throw ImageResourceError("The metafile asks for too much drawing");
}

void MetafileCanvas::save() {
  if (saved_.size() >= kMaxSavedStates)
    throwCorrupt("Damaged metafile: its saved drawing states nest too deep");
  charge(16);
  saved_.push_back(dc_);
}

// Negative values count back from the newest state, positive ones up from the oldest, starting at
// 1. With three saved, -1 takes the third and 2 takes the second, dropping the third as well.
// Values outside the stack change nothing.
void MetafileCanvas::restore(int which) {
  const size_t depth = saved_.size();
  size_t keep;
  if (which < 0) {
    // Widened first, because the lowest int has no positive counterpart.
    const size_t back = static_cast<size_t>(-static_cast<int64_t>(which));
    if (back > depth) return;
    keep = depth - back;
  } else {
    if (which == 0 || static_cast<size_t>(which) > depth) return;
    keep = static_cast<size_t>(which) - 1;
  }
  dc_ = std::move(saved_[keep]);
  saved_.resize(keep);
}

bool selectInto(DeviceState& dc, const Object& o) {
  if (o.kind == Object::Kind::kPen)
    dc.pen = o.pen;
  else if (o.kind == Object::Kind::kBrush)
    dc.brush = o.brush;
  else if (o.kind == Object::Kind::kFont)
    dc.font = o.font;
  else
    return false;
  return true;
}

Bitmap MetafileCanvas::finish() {
  // Pending drawing must reach the bitmap's memory before it is read below.
  cairo_surface_flush(surface_);
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  // cairo keeps premultiplied alpha; the bitmap keeps it straight.
  for (uint32_t y = 0; y < height_; ++y) {
    uint8_t* p = bitmap_.row(y);
    for (uint32_t x = 0; x < width_; ++x, p += 4) {
      const unsigned a = p[3];
      if (a == 255) continue;
      if (a == 0) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      // Adding a / 2 rounds to nearest: 64 at alpha 128 becomes 16384 / 128 = 128.
      for (int i = 0; i < 3; ++i)
        p[i] = static_cast<uint8_t>(std::min(255u, (p[i] * 255u + a / 2) / a));
    }
  }
  return std::move(bitmap_);
}

}  // namespace scenerist::imaging::codecs::metafile
