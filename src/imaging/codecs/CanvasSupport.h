// What the canvas's drawing files share: cairo's limits and the small cairo helpers.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "imaging/Bitmap.h"
#include "imaging/codecs/DeviceState.h"

namespace scenerist::imaging::codecs::metafile {

constexpr double kPi = 3.14159265358979323846;
// cairo keeps coordinates as 24.8 fixed point; stay well inside its range.
constexpr double kCoordLimit = 1 << 22;

constexpr uint32_t kR2Black = 1, kR2Nop = 11, kR2White = 16;

inline double clampCoord(double v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

struct SurfaceHolder {
  cairo_surface_t* s = nullptr;
  ~SurfaceHolder() {
    if (s) cairo_surface_destroy(s);
  }
};
struct PatternHolder {
  cairo_pattern_t* p = nullptr;
  ~PatternHolder() {
    if (p) cairo_pattern_destroy(p);
  }
};

// A premultiplied cairo copy of a straight-alpha bitmap; null past cairo's size limit.
cairo_surface_t* surfaceOf(const Bitmap& bitmap);

inline cairo_matrix_t toCairo(const Matrix& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

inline Rect normalised(const Rect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

inline Brush solidBrush(Colour c) {
  Brush b;
  b.colour = c;
  return b;
}

}  // namespace scenerist::imaging::codecs::metafile
