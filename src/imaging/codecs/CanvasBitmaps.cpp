// Bitmaps in records: reading DIBs, drawing them and the block fills beside them.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "imaging/codecs/Bmp.h"
#include "imaging/codecs/CanvasSupport.h"
#include "imaging/codecs/MetafileCanvas.h"
#include "imaging/codecs/RowConvert.h"
#include "imaging/codecs/ShapeBuilder.h"

namespace scenerist::imaging::codecs::metafile {
namespace {

// Blackness and whiteness need no source bitmap, so drawBitmap hands them to patBlt; the three
// source codes below pick a cairo operator instead.
constexpr uint32_t kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kDstInvert = 0x00550009;
constexpr uint32_t kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086, kSrcInvert = 0x00660046;

// Adding 127 before dividing rounds to nearest: c = 200 with a = 128 gives 25727 / 255 = 100.
// Alpha 255 returns c unchanged and alpha 0 gives 0.
uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

}  // namespace

// Copies the bitmap into a new cairo surface that the caller must destroy. Null means an empty
// bitmap, a side above 32767 (the most cairo's image surfaces take) or a failed allocation.
cairo_surface_t* surfaceOf(const Bitmap& bitmap) {
  if (bitmap.empty() || bitmap.width() > 32767 || bitmap.height() > 32767) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(bitmap.width()), static_cast<int>(bitmap.height()));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (uint32_t y = 0; y < bitmap.height(); ++y) {
    const uint8_t* src = bitmap.row(y);
    uint8_t* dst = data + static_cast<size_t>(stride) * y;
    for (uint32_t x = 0; x < bitmap.width(); ++x, src += 4, dst += 4) {
      const uint8_t a = src[3];
      // ARGB32 holds colours already multiplied by alpha; on little-endian machines its bytes lie
      // as blue, green, red, alpha, the bitmap's own order.
      dst[0] = premultiply(src[0], a);
      dst[1] = premultiply(src[1], a);
      dst[2] = premultiply(src[2], a);
      dst[3] = a;
    }
  }
  // Cairo must be told about pixels written behind its back before the surface is used as a
  // source.
  cairo_surface_mark_dirty(s);
  return s;
}

// False means a kind of bitmap that is passed over; damaged data raises instead. Only the header
// is read until the size has been checked and charged.
bool readDib(std::span<const uint8_t> dib, uint32_t usage, MetafileCanvas& canvas, Dib& out) {
  needBytes(dib, 0, 16);
  const uint32_t header = le32(dib.data());
  uint32_t compression = 0;
  unsigned bits;
  if (header == 12) {
    bits = le16(dib.data() + 10);
  } else {
    needBytes(dib, 0, 20);
    bits = le16(dib.data() + 14);
    compression = le32(dib.data() + 16);
    // A negative height marks rows stored top to bottom. The 12-byte header has an unsigned
    // height, so bottomUp then keeps the value it came with.
    out.bottomUp = static_cast<int32_t>(le32(dib.data() + 8)) > 0;
  }
  if (usage == 1 && bits <= 8) return false;               // DIB_PAL_COLORS: indices into a palette
  if (compression == 4 || compression == 5) return false;  // JPEG and PNG are for printers
  const ImageSize size = readDibSize(dib, false);
  const uint64_t pixels = uint64_t{size.width} * size.height;
  // Run-length bitmaps may skip most of their pixels; keep them near what the file holds.
  if ((compression == 1 || compression == 2) && pixels > (uint64_t{1} << 22) + dib.size() * 256)
    throwCorrupt("Damaged metafile: a run-length bitmap is far larger than its data");
  // Charged before decodeDib allocates the pixels, so the header's claimed size counts first.
  canvas.charge(pixels);
  out.bitmap = decodeDib(dib, false);
  return true;
}

// Fills with the current brush, or with black or white for those two codes; any other code except
// kDstInvert paints as a plain brush fill.
void MetafileCanvas::patBlt(const Rect& r, uint32_t rop) {
  if (rop == kDstInvert) return;
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  b.box(r);
  Brush brush = dc_.brush;
  if (rop == kBlackness) brush = solidBrush({0, 0, 0});
  if (rop == kWhiteness) brush = solidBrush({255, 255, 255});
  // The context's own mode is put back after the fill, so later records still find it.
  const int rop2 = dc_.rop2;
  dc_.rop2 = 13;
  fillShape(s, brush);
  dc_.rop2 = rop2;
}

void MetafileCanvas::drawBitmap(const Bitmap& src, const Rect& srcRect, const Rect& dest,
                                uint32_t rop) {
  if (rop == kBlackness || rop == kWhiteness) return patBlt(dest, rop);
  const Matrix m = toCanvas();
  if (!m.usable() || src.empty()) return;
  const double sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  // Written as a negated comparison so that NaN extents are turned away along with zero ones,
  // before the divisions below.
  if (!(std::fabs(sw) > 0) || !(std::fabs(sh) > 0)) return;
  const Point p0 = m.apply({dest.left, dest.top});
  const Point px = m.apply({dest.right, dest.top});
  const Point py = m.apply({dest.left, dest.bottom});
  // Source pixels to canvas pixels.
  Matrix f;
  // Negative extents mirror the picture. Source 10 to 110 onto canvas 50 to 250 gives xx = 200 /
  // 100 = 2 and x0 = 50 - 2 * 10 = 30, so pixel 10 lands on 50.
  f.xx = (px.x - p0.x) / sw, f.yx = (px.y - p0.y) / sw;
  f.xy = (py.x - p0.x) / sh, f.yy = (py.y - p0.y) / sh;
  f.x0 = p0.x - f.xx * srcRect.left - f.xy * srcRect.top;
  f.y0 = p0.y - f.yx * srcRect.left - f.yy * srcRect.top;
  if (!f.usable()) return;
  // Only the part of the source rectangle inside the image is drawn.
  const Rect s = normalised(srcRect);
  // Cutting in source space keeps the scale: source 0 to 100 of an image 80 wide covers only the
  // first 80% of the target.
  const Rect inside{std::max(s.left, 0.0), std::max(s.top, 0.0),
                    std::min(s.right, static_cast<double>(src.width())),
                    std::min(s.bottom, static_cast<double>(src.height()))};
  if (inside.right <= inside.left || inside.bottom <= inside.top) return;
  Shape area;
  ShapeBuilder b(f, area);
  b.box(inside);
  chargeShape(area, 1);
  // The whole image is charged, however little of it shows, because surfaceOf copies all of it.
  charge(uint64_t{src.width()} * src.height());

  SurfaceHolder surface{surfaceOf(src)};
  if (!surface.s) return;
  PatternHolder pattern{cairo_pattern_create_for_surface(surface.s)};
  // Cairo's pattern matrix runs from canvas to source, the opposite way to f.
  cairo_matrix_t inverse = toCairo(f);
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  cairo_pattern_set_matrix(pattern.p, &inverse);
  // Repeats the edge pixels, so filtering at the border does not blend in transparency.
  cairo_pattern_set_extend(pattern.p, CAIRO_EXTEND_PAD);
  // Metafiles stretch by repeating pixels; smoothing shows only when shrinking.
  if (std::fabs(f.determinant()) > 1.01) cairo_pattern_set_filter(pattern.p, CAIRO_FILTER_NEAREST);
  applyClip();
  if (!emitPath(area)) return;
  // The blend modes match the bitwise codes for black and white: multiplying by white keeps the
  // target, lighten with black keeps it, and difference with white inverts it. Codes not listed
  // draw as a plain copy over the target.
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  if (rop == kSrcAnd) op = CAIRO_OPERATOR_MULTIPLY;
  if (rop == kSrcPaint) op = CAIRO_OPERATOR_LIGHTEN;
  if (rop == kSrcInvert) op = CAIRO_OPERATOR_DIFFERENCE;
  cairo_set_operator(cr_, op);
  cairo_set_source(cr_, pattern.p);
  cairo_fill(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void MetafileCanvas::fillRegion(std::span<const Rect> rects, const Brush& brush) {
  const Matrix m = toCanvas();
  if (!m.usable() || rects.empty()) return;
  Shape s;
  ShapeBuilder b(m, s);
  for (const Rect& r : rects) {
    b.box(r);
  }
  // All rectangles form one shape; the winding rule keeps overlaps filled where even-odd would
  // leave holes.
  const bool winding = dc_.winding;
  dc_.winding = true;
  fillShape(s, brush);
  dc_.winding = winding;
}

}  // namespace scenerist::imaging::codecs::metafile
