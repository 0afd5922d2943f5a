// Lines, polygons, curves, rectangles and arcs, drawn or added to the open path.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "imaging/codecs/CanvasSupport.h"
#include "imaging/codecs/MetafileCanvas.h"
#include "imaging/codecs/ShapeBuilder.h"

namespace scenerist::imaging::codecs::metafile {
namespace {

// Turns figures given in logical units into shapes in canvas pixels. Most go through addFigure,
// which appends them to the open path, or fills and strokes them at once when no path is open. The
// matrix is read from toCanvas at each call, so points already in path_ stay where they are if the
// mapping changes later, while dc_.position is kept in logical units and moves with it. setPixel
// bypasses all this and paints straight through cairo.
void appendShape(Shape& to, const Shape& from) {
  to.ops.insert(to.ops.end(), from.ops.begin(), from.ops.end());
  to.points.insert(to.points.end(), from.points.begin(), from.points.end());
}

}  // namespace

void MetafileCanvas::addFigure(Shape&& shape, bool closed, bool fill, bool stroke) {
  // A shape that already ends in a close gets no second one. This matters for polyPolygon, which
  // closes each of its figures itself.
  if (closed && !shape.empty() && shape.ops.back() != Shape::Op::kClose)
    shape.ops.push_back(Shape::Op::kClose);
  if (inPath_) {
    // Inside a path the fill and stroke flags are ignored; the later path call decides how path_
    // is painted.
    charge(shape.ops.size());
    appendShape(path_, shape);
    return;
  }
  // The fill goes first so that the outline lies on top of its edge.
  if (fill) fillShape(shape, dc_.brush);
  if (stroke) strokeShape(shape);
}

void MetafileCanvas::moveTo(Point p) {
  // Outside a path this is all that happens: lineTo and its like emit their own move from here.
  dc_.position = p;
  if (inPath_) {
    const Matrix m = toCanvas();
    if (!m.usable()) return;
    Shape s;
    ShapeBuilder(m, s).move(p);
    appendShape(path_, s);
  }
}

void MetafileCanvas::lineTo(Point p) {
  const Point from = dc_.position;
  // The old position is read first and the new one stored before the matrix test, so the next line
  // starts at p even if this one cannot be drawn.
  dc_.position = p;
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  // A move is needed where there is no open figure to continue: outside a path, in an empty one,
  // or just after a close. Otherwise the line carries on from the last point of path_, and the
  // corner gets a join instead of two line ends.
  if (!inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose) b.move(from);
  b.line(p);
  addFigure(std::move(s), false, false, true);
}

void MetafileCanvas::polyline(std::span<const Point> points) {
  // Unlike polylineTo, this neither reads nor moves the current position.
  if (points.size() < 2) return;
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  b.move(points[0]);
  for (size_t i = 1; i < points.size(); ++i) b.line(points[i]);
  addFigure(std::move(s), false, false, true);
}

void MetafileCanvas::polylineTo(std::span<const Point> points) {
  if (points.empty()) return;
  const Point from = dc_.position;
  dc_.position = points.back();
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  if (!inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose) b.move(from);
  for (const Point& p : points) b.line(p);
  addFigure(std::move(s), false, false, true);
}

void MetafileCanvas::polyPolyline(std::span<const Point> points, std::span<const uint32_t> counts) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  size_t at = 0;
  for (uint32_t n : counts) {
    // The value of at never exceeds points.size(), so the subtraction cannot wrap. With 10 points
    // and counts 4 and 8, the first figure is kept and the second, wanting 8 of the remaining 6,
    // ends the loop.
    if (n > points.size() - at) break;
    for (uint32_t i = 0; i < n; ++i) i == 0 ? b.move(points[at + i]) : b.line(points[at + i]);
    at += n;
  }
  addFigure(std::move(s), false, false, true);
}

void MetafileCanvas::polyPolygon(std::span<const Point> points, std::span<const uint32_t> counts) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  size_t at = 0;
  for (uint32_t n : counts) {
    if (n > points.size() - at) break;
    for (uint32_t i = 0; i < n; ++i) i == 0 ? b.move(points[at + i]) : b.line(points[at + i]);
    // An empty figure adds no move, so a close for it would stand alone or fall on the figure
    // before.
    if (n) b.close();
    at += n;
  }
  // All figures go in as one shape, so the fill rule sees them together and an inner one can cut a
  // hole.
  addFigure(std::move(s), true, true, true);
}

void MetafileCanvas::polyBezier(std::span<const Point> points, bool fromCurrent) {
  const Matrix m = toCanvas();
  size_t at = 0;
  Point start = dc_.position;
  if (!fromCurrent) {
    if (points.empty()) return;
    start = points[0];
    at = 1;
  }
  // Each curve takes two control points and an end point. With 8 points and fromCurrent false, the
  // first is the start, the next 6 make two curves and the last is ignored.
  const size_t curves = (points.size() - at) / 3;
  // Only the form that starts at the current position moves it, and it does so even if the matrix
  // is unusable.
  if (fromCurrent && curves) dc_.position = points[at + curves * 3 - 1];
  if (!m.usable() || curves == 0) return;
  Shape s;
  ShapeBuilder b(m, s);
  if (!fromCurrent || !inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose)
    b.move(start);
  for (size_t i = 0; i < curves; ++i, at += 3) b.curve(points[at], points[at + 1], points[at + 2]);
  addFigure(std::move(s), false, false, true);
}

void MetafileCanvas::polyDraw(std::span<const Point> points, std::span<const uint8_t> types) {
  const Matrix m = toCanvas();
  const size_t n = std::min(points.size(), types.size());
  if (n == 0) return;
  Shape s;
  ShapeBuilder b(m, s);
  Point current = dc_.position;
  Point figureStart = current;
  bool started = false;
  for (size_t i = 0; i < n; ++i) {
    // The low bit only says that the figure closes after this point, so it is masked off here and
    // tested below: type 3 is a line followed by a close.
    const uint8_t t = types[i] & ~1u;
    if (t == 6) {  // PT_MOVETO
      b.move(points[i]);
      figureStart = points[i];
      started = true;
    } else if (t == 2) {  // PT_LINETO
      // When the first point is not a move, the figure starts at the current position, which is
      // also what figureStart holds then.
      if (!started) b.move(current), started = true;
      b.line(points[i]);
    } else if (t == 4 && i + 2 < n) {  // PT_BEZIERTO, three points
      if (!started) b.move(current), started = true;
      b.curve(points[i], points[i + 1], points[i + 2]);
      // Steps to the curve's end point, so the position and the close bit below come from the
      // third point. A curve with fewer than three points left ends in the exception instead.
      i += 2;
    } else {
      throwCorrupt("Damaged EMF file: a point of a PolyDraw has an unknown type");
    }
    current = points[i];
    if (types[i] & 1) {
      b.close();
      // After a close, drawing goes on from the start of the figure, not from its last point.
      current = figureStart;
    }
  }
  dc_.position = current;
  if (m.usable()) addFigure(std::move(s), false, false, true);
}

void MetafileCanvas::rectangle(const Rect& r) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  b.move({r.left, r.top});
  b.line({r.right, r.top});
  b.line({r.right, r.bottom});
  b.line({r.left, r.bottom});
  addFigure(std::move(s), true, true, true);
}

void MetafileCanvas::roundRect(const Rect& box, double cw, double ch) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  const Rect r = normalised(box);
  // A corner takes at most half the side: in a box 100 wide, a corner width of 300 gives a radius
  // of 50, not 150, and the straight top edge shrinks to nothing.
  const double rx = std::min(std::fabs(cw) / 2, (r.right - r.left) / 2);
  const double ry = std::min(std::fabs(ch) / 2, (r.bottom - r.top) / 2);
  constexpr double k = 0.5522847498307936;  // 4/3 (sqrt 2 - 1): a quarter circle as a curve
  Shape s;
  ShapeBuilder b(m, s);
  b.move({r.left + rx, r.top});
  b.line({r.right - rx, r.top});
  // The control points lie on the edges, k radii from the curve's ends. With rx = 10 the first is
  // about 5.52 to the right of the curve's start.
  b.curve({r.right - rx + k * rx, r.top}, {r.right, r.top + ry - k * ry}, {r.right, r.top + ry});
  b.line({r.right, r.bottom - ry});
  b.curve({r.right, r.bottom - ry + k * ry}, {r.right - rx + k * rx, r.bottom},
          {r.right - rx, r.bottom});
  b.line({r.left + rx, r.bottom});
  b.curve({r.left + rx - k * rx, r.bottom}, {r.left, r.bottom - ry + k * ry},
          {r.left, r.bottom - ry});
  b.line({r.left, r.top + ry});
  b.curve({r.left, r.top + ry - k * ry}, {r.left + rx - k * rx, r.top}, {r.left + rx, r.top});
  addFigure(std::move(s), true, true, true);
}

// Curves along the ellipse inscribed in `box`, from parameter angle a0 through `sweep`
// (radians; positive runs counter-clockwise with y pointing down).
void MetafileCanvas::arcPoints(const Rect& box, double a0, double sweep, Shape& out, bool moveFirst,
                               bool& ok) const {
  const Matrix m = toCanvas();
  // On failure nothing is added to out, but it may already hold the caller's move, so callers must
  // test ok before using the shape.
  ok = m.usable() && std::isfinite(a0) && std::isfinite(sweep);
  if (!ok) return;
  const Rect r = normalised(box);
  const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const double rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
  // The sine is subtracted because y points down: a quarter turn from angle 0 reaches the top of
  // the box.
  auto at = [&](double t) { return Point{cx + rx * std::cos(t), cy - ry * std::sin(t)}; };
  auto slope = [&](double t) { return Point{-rx * std::sin(t), -ry * std::cos(t)}; };
  sweep = std::clamp(sweep, -2 * kPi, 2 * kPi);
  // Each piece spans at most a quarter turn, to keep the curve close to the ellipse. A sweep of
  // 100 degrees gives two pieces of 50; the small subtraction stops rounding from adding a fifth
  // piece to a full turn, and the minimum of 1 avoids dividing by zero.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / n;
  // For a quarter turn this is 0.5523, the constant in roundRect. A negative step makes k
  // negative, which points the controls the other way, so clockwise arcs need no case of their
  // own.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  ShapeBuilder b(m, out);
  Point p0 = at(a0);
  // Without the move, a straight line joins the arc to the last point, as pies, ArcTo and angleArc
  // need.
  if (moveFirst)
    b.move(p0);
  else
    b.line(p0);
  for (int i = 0; i < n; ++i) {
    const double t0 = a0 + step * i, t1 = t0 + step;
    const Point p3 = at(t1), d0 = slope(t0), d1 = slope(t1);
    b.curve({p0.x + k * d0.x, p0.y + k * d0.y}, {p3.x - k * d1.x, p3.y - k * d1.y}, p3);
    p0 = p3;
  }
}

void MetafileCanvas::ellipseShape(const Rect& r, Shape& out, bool& ok) const {
  arcPoints(r, 0, 2 * kPi, out, true, ok);
}

void MetafileCanvas::ellipse(const Rect& r) {
  Shape s;
  bool ok = false;
  ellipseShape(r, s, ok);
  if (ok) addFigure(std::move(s), true, true, true);
}

void MetafileCanvas::arc(const Rect& box, Point start, Point end, ArcKind kind) {
  const Rect r = normalised(box);
  const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The lower bound keeps the divisions below finite for a flat box.
  const double rx = std::max((r.right - r.left) / 2, 1e-9);
  const double ry = std::max((r.bottom - r.top) / 2, 1e-9);
  // The start point need not lie on the ellipse; only its direction from the centre counts, scaled
  // by the radii. In a box 200 by 100 at the origin, start (200, 0) gives 1 and 1, so 45 degrees.
  const double a0 = std::atan2(-(start.y - cy) / ry, (start.x - cx) / rx);
  const double a1 = std::atan2(-(end.y - cy) / ry, (end.x - cx) / rx);
  // Counter-clockwise as seen on the device, unless the arc direction says otherwise.
  bool increasing = !dc_.clockwise;
  const Matrix m = toCanvas();
  // A mirroring matrix reverses the direction seen on the device, so the logical direction is
  // reversed to cancel it.
  if (m.determinant() < 0) increasing = !increasing;
  // Measured along the direction of travel and brought above 0 and up to a full turn: from 90 to 0
  // degrees increasing is -90, hence 270. Equal angles give the whole ellipse.
  double sweep = increasing ? a1 - a0 : a0 - a1;
  while (sweep <= 1e-12) sweep += 2 * kPi;
  while (sweep > 2 * kPi) sweep -= 2 * kPi;
  if (!increasing) sweep = -sweep;
  Shape s;
  bool ok = false;
  if (kind == ArcKind::kPie) {
    if (!m.usable()) return;
    ShapeBuilder(m, s).move({cx, cy});
    arcPoints(r, a0, sweep, s, false, ok);
  } else if (kind == ArcKind::kArcTo) {
    if (!m.usable()) return;
    const Point from = dc_.position;
    if (!inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose)
      ShapeBuilder(m, s).move(from);
    arcPoints(r, a0, sweep, s, false, ok);
    // The position ends on the ellipse, not at the given end point.
    dc_.position = {cx + rx * std::cos(a0 + sweep), cy - ry * std::sin(a0 + sweep)};
  } else {
    arcPoints(r, a0, sweep, s, true, ok);
  }
  if (!ok) return;
  const bool closed = kind == ArcKind::kChord || kind == ArcKind::kPie;
  addFigure(std::move(s), closed, closed, true);
}

void MetafileCanvas::angleArc(Point c, double radius, double startDeg, double sweepDeg) {
  const Matrix m = toCanvas();
  if (!m.usable() || !std::isfinite(startDeg) || !std::isfinite(sweepDeg)) return;
  const Rect box{c.x - radius, c.y - radius, c.x + radius, c.y + radius};
  // Limited here as well as in arcPoints, so the position stored below matches the end of the
  // drawn arc.
  const double a0 = startDeg * kPi / 180, sweep = std::clamp(sweepDeg, -360.0, 360.0) * kPi / 180;
  Shape s;
  if (!inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose)
    ShapeBuilder(m, s).move(dc_.position);
  bool ok = false;
  arcPoints(box, a0, sweep, s, false, ok);
  dc_.position = {c.x + radius * std::cos(a0 + sweep), c.y - radius * std::sin(a0 + sweep)};
  if (ok) addFigure(std::move(s), false, false, true);
}

void MetafileCanvas::setPixel(Point p, Colour c) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  const Point q = m.apply(p);
  // Written as a negated test so that NaN coordinates are turned away too.
  if (!(q.x >= 0 && q.y >= 0 && q.x < width_ && q.y < height_)) return;
  charge(1);
  applyClip();
  cairo_rectangle(cr_, std::floor(q.x), std::floor(q.y), 1, 1);
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_fill(cr_);
}

}  // namespace scenerist::imaging::codecs::metafile
