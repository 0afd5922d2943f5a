// Points, rectangles, matrices and shapes: the metafile canvas's geometry.
#pragma once

#include <cstdint>
#include <vector>

namespace scenerist::imaging::codecs::metafile {

struct Point {
  double x = 0, y = 0;
};

// Left, top, right, bottom as the file gives them.
struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// x' = xx x + xy y + x0, y' = yx x + yy y + y0.
struct Matrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  Point apply(Point p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
  Point applyLinear(Point p) const { return {xx * p.x + xy * p.y, yx * p.x + yy * p.y}; }
  double determinant() const { return xx * yy - xy * yx; }
  bool usable() const;  // finite, of sane size, and invertible
};
// `a` first, then `b`.
Matrix compose(const Matrix& a, const Matrix& b);

// A path in canvas pixels.
struct Shape {
  enum class Op : uint8_t { kMove, kLine, kCurve, kClose };
  std::vector<Op> ops;
  std::vector<Point> points;  // one per move or line, three per curve
  bool empty() const { return ops.empty(); }
};

struct ClipShape {
  Shape shape;
  bool evenOdd = false;
};

}  // namespace scenerist::imaging::codecs::metafile
