// From logical units to canvas pixels: the world transform, the mapping mode and the frame.
#include <algorithm>
#include <cmath>

#include "imaging/codecs/MetafileCanvas.h"

namespace scenerist::imaging::codecs::metafile {

// Builds the matrix from logical units to canvas pixels and judges whether a matrix can be used.
// toCanvas applies the world transform, then the mapping mode, then the frame, and works it out
// afresh from dc_ on each call. Bad input is not repaired on the way: a window extent of zero
// gives infinite or NaN entries, which usable turns down, so callers must ask it before drawing.
bool Matrix::usable() const {
  const double v[6] = {xx, yx, xy, yy, x0, y0};
  for (double d : v)
    if (!std::isfinite(d) || std::fabs(d) > 1e12) return false;
  const double det = determinant();
  return std::isfinite(det) && std::fabs(det) > 1e-18;
}

Matrix compose(const Matrix& a, const Matrix& b) {
  Matrix r;
  r.xx = b.xx * a.xx + b.xy * a.yx;
  r.yx = b.yx * a.xx + b.yy * a.yx;
  r.xy = b.xx * a.xy + b.xy * a.yy;
  r.yy = b.yx * a.xy + b.yy * a.yy;
  r.x0 = b.xx * a.x0 + b.xy * a.y0 + b.x0;
  r.y0 = b.yx * a.x0 + b.yy * a.y0 + b.y0;
  return r;
}

Matrix MetafileCanvas::pageToDevice() const {
  double sx = 1, sy = 1;
  switch (dc_.mapMode) {
    case kMmLoMetric:
      // The y scale is negative because y points up in the fixed-unit modes.
      sx = pxPerMmX_ * 0.1, sy = -pxPerMmY_ * 0.1;
      break;
    case kMmHiMetric:
      sx = pxPerMmX_ * 0.01, sy = -pxPerMmY_ * 0.01;
      break;
    case kMmLoEnglish:
      sx = pxPerMmX_ * 0.254, sy = -pxPerMmY_ * 0.254;
      break;
    case kMmHiEnglish:
      sx = pxPerMmX_ * 0.0254, sy = -pxPerMmY_ * 0.0254;
      break;
    case kMmTwips:
      sx = pxPerMmX_ * 25.4 / 1440, sy = -pxPerMmY_ * 25.4 / 1440;
      break;
    case kMmIsotropic:
    case kMmAnisotropic:
      sx = dc_.viewportExt.x / dc_.windowExt.x;
      sy = dc_.viewportExt.y / dc_.windowExt.y;
      if (dc_.mapMode == kMmIsotropic) {
        // Both axes take the smaller scale but keep their own sign: 2 and -3 become 2 and -2.
        const double s = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
      }
      break;
    default:
      break;
  }
  Matrix m;
  m.xx = sx;
  m.yy = sy;
  // Chosen so that the window origin lands exactly on the viewport origin.
  m.x0 = dc_.viewportOrg.x - dc_.windowOrg.x * sx;
  m.y0 = dc_.viewportOrg.y - dc_.windowOrg.y * sy;
  return m;
}

Matrix MetafileCanvas::toCanvas() const {
  return compose(compose(dc_.world, pageToDevice()), frame_);
}

}  // namespace scenerist::imaging::codecs::metafile
