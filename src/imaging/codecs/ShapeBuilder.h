// Figures built from logical points straight into canvas pixels; the canvas's own helper.
#pragma once

#include "imaging/codecs/CanvasGeometry.h"

namespace scenerist::imaging::codecs::metafile {

class ShapeBuilder {
 public:
  ShapeBuilder(const Matrix& m, Shape& out) : m_(m), out_(out) {}
  void move(Point p) { add(Shape::Op::kMove, p); }
  void line(Point p) { add(Shape::Op::kLine, p); }
  void curve(Point a, Point b, Point c) {
    out_.ops.push_back(Shape::Op::kCurve);
    out_.points.push_back(m_.apply(a));
    out_.points.push_back(m_.apply(b));
    out_.points.push_back(m_.apply(c));
  }
  void close() { out_.ops.push_back(Shape::Op::kClose); }
  // A rectangle's closed outline, clockwise from its left top corner.
  void box(const Rect& r) {
    move({r.left, r.top}), line({r.right, r.top}), line({r.right, r.bottom});
    line({r.left, r.bottom}), close();
  }

 private:
  void add(Shape::Op op, Point p) {
    out_.ops.push_back(op);
    out_.points.push_back(m_.apply(p));
  }
  const Matrix& m_;
  Shape& out_;
};

}  // namespace scenerist::imaging::codecs::metafile
