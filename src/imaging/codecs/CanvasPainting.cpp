// Filling with the brush and stroking with the pen, within the work budget.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "imaging/codecs/CanvasSupport.h"
#include "imaging/codecs/MetafileCanvas.h"

namespace scenerist::imaging::codecs::metafile {
namespace {

// Paints canvas-pixel shapes with the brush or the pen. fillShape and strokeShape skip null tools
// and the no-operation raster mode, charge for the estimated work, bring the clip up to date and
// only then emit the path. That order matters, because applyClip uses cairo's current path for its
// own shapes and would destroy one emitted earlier. Solid brushes become a plain colour, while
// hatched and pattern brushes become a repeating tile.
bool hatchPixel(uint32_t hatch, int x, int y) {
  switch (hatch) {
    case 0:
      return y == 3;  // horizontal
    case 1:
      return x == 3;  // vertical
    case 2:
      return x == y;  // forward diagonal, top left to bottom right
    case 3:
      return x + y == 7;  // backward diagonal
    case 4:
      return x == 3 || y == 3;  // cross
    default:
      return x == y || x + y == 7;  // diagonal cross
  }
}

}  // namespace

bool MetafileCanvas::emitPath(const Shape& shape) {
  cairo_new_path(cr_);
  size_t at = 0;
  for (const Shape::Op op : shape.ops) {
    const size_t n = op == Shape::Op::kCurve ? 3 : op == Shape::Op::kClose ? 0 : 1;
    // A shape whose ops need more points than it holds is refused. A false result can leave a
    // partly built path in cairo, so callers must not paint it.
    if (at + n > shape.points.size()) return false;
    double v[6];
    for (size_t i = 0; i < n; ++i) {
      const Point& p = shape.points[at + i];
      // NaN compares false with every bound, so it is caught before clamping.
      if (std::isnan(p.x) || std::isnan(p.y)) return false;
      v[2 * i] = clampCoord(p.x);
      v[2 * i + 1] = clampCoord(p.y);
    }
    at += n;
    switch (op) {
      case Shape::Op::kMove:
        cairo_move_to(cr_, v[0], v[1]);
        break;
      case Shape::Op::kLine:
        cairo_line_to(cr_, v[0], v[1]);
        break;
      case Shape::Op::kCurve:
        cairo_curve_to(cr_, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      case Shape::Op::kClose:
        cairo_close_path(cr_);
        break;
    }
  }
  return true;
}

void MetafileCanvas::chargeShape(const Shape& shape, double grow) {
  // The box starts inside out, so the first point sets all four sides.
  double x0 = kCoordLimit, y0 = kCoordLimit, x1 = -kCoordLimit, y1 = -kCoordLimit;
  for (const Point& p : shape.points) {
    const double x = clampCoord(p.x), y = clampCoord(p.y);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  // Only the part on the canvas counts, so a shape wholly outside costs little more than its ops.
  x0 = std::max(x0 - grow, 0.0), y0 = std::max(y0 - grow, 0.0);
  x1 = std::min(x1 + grow, static_cast<double>(width_));
  y1 = std::min(y1 + grow, static_cast<double>(height_));
  // The extra 1 allows for partly covered edge pixels. A box of 10 by 20 gives 11 * 21 = 231, and
  // a rectangle's five ops bring the charge to 237.
  const double area = x1 > x0 && y1 > y0 ? (x1 - x0 + 1) * (y1 - y0 + 1) : 0;
  // The cap keeps the conversion to an integer in range.
  charge(static_cast<uint64_t>(std::min(area, 1e15)) + shape.ops.size() + 1);
}

void MetafileCanvas::setBrushSource(const Brush& brush, bool& drawn) {
  drawn = true;
  Colour c = brush.colour;
  if (dc_.rop2 == static_cast<int>(kR2Black)) c = {0, 0, 0};
  if (dc_.rop2 == static_cast<int>(kR2White)) c = {255, 255, 255};
  // The black and white raster modes override the kind of brush as well as its colour, so no tile
  // is built for them.
  if (brush.kind == Brush::Kind::kSolid || dc_.rop2 == static_cast<int>(kR2Black) ||
      dc_.rop2 == static_cast<int>(kR2White)) {
    cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    return;
  }
  SurfaceHolder tile;
  if (brush.kind == Brush::Kind::kHatched) {
    tile.s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    uint8_t* d = cairo_image_surface_get_data(tile.s);
    const int stride = cairo_image_surface_get_stride(tile.s);
    // cairo gives no data pointer when the surface could not be created; the caller then skips the
    // fill.
    if (!d) return void(drawn = false);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint8_t* p = d + y * stride + x * 4;
        const bool on = hatchPixel(brush.hatch, x, y);
        // cairo's ARGB32 holds colours already multiplied by alpha, so a clear pixel must have
        // zero in all four bytes.
        p[0] = on ? c.b : 0, p[1] = on ? c.g : 0, p[2] = on ? c.r : 0, p[3] = on ? 255 : 0;
      }
    // cairo has to be told that the pixels were written behind its back.
    cairo_surface_mark_dirty(tile.s);
  } else if (brush.kind == Brush::Kind::kPattern && brush.pattern) {
    const Bitmap& pat = *brush.pattern;
    charge(uint64_t{pat.width()} * pat.height());
    if (brush.mono) {
      Bitmap coloured(pat.width(), pat.height());
      for (uint32_t y = 0; y < pat.height(); ++y)
        for (uint32_t x = 0; x < pat.width(); ++x) {
          const uint8_t* s = pat.row(y) + x * 4;
          // The limit is three times 128, so a pixel darker than middle grey on average takes the
          // text colour: 100 + 120 + 130 = 350 does, while 384 takes the background.
          const Colour& k = s[0] + s[1] + s[2] < 384 ? dc_.text : dc_.background;
          uint8_t* o = coloured.row(y) + x * 4;
          o[0] = k.b, o[1] = k.g, o[2] = k.r, o[3] = 255;
        }
      tile.s = surfaceOf(coloured);
    } else {
      tile.s = surfaceOf(pat);
    }
  }
  if (!tile.s) return void(drawn = false);
  PatternHolder pattern{cairo_pattern_create_for_surface(tile.s)};
  // The tile repeats from cairo's origin and not from the shape, so the patterns of neighbouring
  // shapes line up.
  cairo_pattern_set_extend(pattern.p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern.p, CAIRO_FILTER_NEAREST);
  // The context takes its own reference to the pattern, and the pattern holds the surface, so both
  // outlive the holders here.
  cairo_set_source(cr_, pattern.p);
}

void MetafileCanvas::fillShape(const Shape& shape, const Brush& brush) {
  if (brush.kind == Brush::Kind::kNull || shape.empty() || dc_.rop2 == static_cast<int>(kR2Nop))
    return;
  chargeShape(shape, 0);
  applyClip();
  if (!emitPath(shape)) return;
  cairo_set_fill_rule(cr_, dc_.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  // In opaque mode the gaps between hatch lines show the background colour. It is filled first,
  // and the path is preserved for the hatch itself.
  if (brush.kind == Brush::Kind::kHatched && dc_.opaqueBackground) {
    const Colour& k = dc_.background;
    cairo_set_source_rgb(cr_, k.r / 255.0, k.g / 255.0, k.b / 255.0);
    cairo_fill_preserve(cr_);
  }
  bool drawn = false;
  setBrushSource(brush, drawn);
  if (drawn) cairo_fill(cr_);
  // Clears the path when no source could be made and cairo_fill did not run.
  cairo_new_path(cr_);
}

double MetafileCanvas::penWidth() const {
  const Pen& pen = dc_.pen;
  if (pen.cosmetic || pen.width <= 0) return 1;
  // The root of the determinant is a single average scale for both axes: with scales 2 and 8 it is
  // 4, so a pen 3 wide becomes 12 pixels.
  const double scale = std::sqrt(std::fabs(toCanvas().determinant()));
  const double w = pen.width * scale;
  if (!std::isfinite(w)) return 1;
  // A line never gets thinner than one pixel, however far the drawing is scaled down.
  return std::clamp(w, 1.0, 1e5);
}

namespace {

// The dash pattern of a pen style, in canvas pixels for a line `width` wide; empty is solid.
std::vector<double> penDashes(const Pen& pen, uint32_t style, double width) {
  std::vector<double> dashes;
  const double u = std::max(width, 1.0);
  // Thin pens use fixed lengths, as multiples of so small a width would blur together. A dash pen
  // 1 wide runs 18 on and 6 off; one 4 wide runs 12 on and 4 off.
  const bool thin = width < 1.5;
  switch (style) {
    case kPsDash:
      dashes = thin ? std::vector<double>{18, 6} : std::vector<double>{3 * u, u};
      break;
    case kPsDot:
      dashes = thin ? std::vector<double>{3, 3} : std::vector<double>{u, u};
      break;
    case kPsDashDot:
      dashes = thin ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3 * u, u, u, u};
      break;
    case kPsDashDotDot:
      dashes =
          thin ? std::vector<double>{9, 3, 3, 3, 3, 3} : std::vector<double>{3 * u, u, u, u, u, u};
      break;
    case kPsAlternate:
      dashes = {1, 1};
      break;
    case kPsUserStyle:
      // Custom lengths count in pen widths. Negative ones are raised to 0, since cairo treats a
      // negative dash as an error.
      for (double d : pen.dashes) dashes.push_back(std::clamp(d, 0.0, 1e6) * u);
      break;
    default:
      break;
  }
  return dashes;
}

// The line ends and corners a pen style asks for; round unless it says otherwise.
void setCapsAndJoins(cairo_t* cr, uint32_t penStyle) {
  const uint32_t cap = penStyle & kPsEndCapMask, join = penStyle & kPsJoinMask;
  cairo_set_line_cap(cr, cap == kPsEndCapSquare ? CAIRO_LINE_CAP_SQUARE
                         : cap == kPsEndCapFlat ? CAIRO_LINE_CAP_BUTT
                                                : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, join == kPsJoinBevel   ? CAIRO_LINE_JOIN_BEVEL
                          : join == kPsJoinMiter ? CAIRO_LINE_JOIN_MITER
                                                 : CAIRO_LINE_JOIN_ROUND);
}

}  // namespace

void MetafileCanvas::strokeShape(const Shape& shape) {
  const Pen& pen = dc_.pen;
  const uint32_t style = pen.style & kPsStyleMask;
  if (style == kPsNull || shape.empty() || dc_.rop2 == static_cast<int>(kR2Nop)) return;
  const double width = penWidth();
  // The outline reaches half the pen width beyond the points, plus a pixel for soft edges.
  chargeShape(shape, width / 2 + 1);

  std::vector<double> dashes = penDashes(pen, style, width);
  if (!dashes.empty()) {
    double period = 0;
    for (double d : dashes) period += d;
    double length = 0;
    for (size_t i = 1; i < shape.points.size(); ++i)
      length += std::hypot(clampCoord(shape.points[i].x) - clampCoord(shape.points[i - 1].x),
                           clampCoord(shape.points[i].y) - clampCoord(shape.points[i - 1].y));
    // Tiny dashes along a huge outline would be millions of pieces: draw it solid.
    const double pieces = period > 0.5 ? length / period * dashes.size() : 1e300;
    // A length of 10000 with dashes 3 and 3 gives 10000 / 6 * 2, about 3333 pieces. A period near
    // zero counts as 1e300, so all-zero dashes, which cairo refuses, are dropped here too.
    if (pieces > 1e6)
      dashes.clear();
    else
      charge(static_cast<uint64_t>(pieces));
  }

  applyClip();
  if (!emitPath(shape)) return;
  cairo_set_line_width(cr_, width);
  setCapsAndJoins(cr_, pen.style);
  cairo_set_miter_limit(cr_, std::clamp(dc_.miterLimit, 1.0, 100.0));
  // The gaps of a dashed line show the background in opaque mode, so a solid line in that colour
  // goes underneath, with the path preserved for the dashes.
  if (!dashes.empty() && dc_.opaqueBackground) {
    cairo_set_dash(cr_, nullptr, 0, 0);
    const Colour& k = dc_.background;
    cairo_set_source_rgb(cr_, k.r / 255.0, k.g / 255.0, k.b / 255.0);
    cairo_stroke_preserve(cr_);
  }
  // With no dashes the count is 0, which turns dashing off.
  cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
  Colour c = pen.colour;
  if (dc_.rop2 == static_cast<int>(kR2Black)) c = {0, 0, 0};
  if (dc_.rop2 == static_cast<int>(kR2White)) c = {255, 255, 255};
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_stroke(cr_);
  // The dash setting stays in the context, so it is cleared for whatever is stroked next.
  cairo_set_dash(cr_, nullptr, 0, 0);
}

}  // namespace scenerist::imaging::codecs::metafile
