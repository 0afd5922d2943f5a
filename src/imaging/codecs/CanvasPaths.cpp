// The open path and the clip: what paths, rectangles and regions leave drawable.
#include <cairo.h>

#include <cmath>
#include <memory>

#include "imaging/codecs/CanvasSupport.h"
#include "imaging/codecs/MetafileCanvas.h"
#include "imaging/codecs/ShapeBuilder.h"

namespace scenerist::imaging::codecs::metafile {
namespace {

// Keeps the open path and the clip. Figures collect in path_ after beginPath, and filling,
// stroking or clipping with the path uses it up. The clip is a list of shapes whose intersection
// can be drawn on, and no list means no limit; because shapes can only be intersected, an
// exclusion is stored as the complement of its shape. Lists are replaced and not edited in place,
// which lets applyClip compare pointers to see whether cairo's clip is out of date.
constexpr size_t kMaxClipShapes = 256;

// Twice the signed area of each figure's outline (control points included); the sign
// gives its direction.
double signedArea(const std::vector<Point>& pts) {
  double a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point& p = pts[i];
    // The last point pairs with the first, so an open figure is measured as if closed. The square
    // (0,0), (1,0), (1,1), (0,1) gives 2; a positive sign is clockwise on screen, where y points
    // down.
    const Point& q = pts[(i + 1) % pts.size()];
    a += clampCoord(p.x) * clampCoord(q.y) - clampCoord(q.x) * clampCoord(p.y);
  }
  return a;
}

// Everything outside `inner`: the canvas with each of inner's figures turned against it,
// drawn with the winding rule. (cairo's even-odd clipping of such rectangles fails.)
Shape complement(const Shape& inner, uint32_t width, uint32_t height) {
  Shape out;
  // The frame lies one pixel outside the canvas on each side, so its own edge never softens the
  // border pixels.
  const std::vector<Point> frame = {
      {-1, -1}, {width + 1.0, -1}, {width + 1.0, height + 1.0}, {-1, height + 1.0}};
  out.ops = {Shape::Op::kMove, Shape::Op::kLine, Shape::Op::kLine, Shape::Op::kLine,
             Shape::Op::kClose};
  out.points = frame;
  const bool frameSign = signedArea(frame) > 0;
  // Split into figures: each starts at a move.
  size_t op = 0, pt = 0;
  while (op < inner.ops.size()) {
    if (inner.ops[op] != Shape::Op::kMove) {  // a figure must start with a move
      // The points of a skipped op must still be passed over, or later figures would read the
      // wrong ones.
      pt += inner.ops[op] == Shape::Op::kCurve ? 3 : inner.ops[op] == Shape::Op::kClose ? 0 : 1;
      ++op;
      continue;
    }
    size_t endOp = op + 1, endPt = pt + 1;
    while (endOp < inner.ops.size() && inner.ops[endOp] != Shape::Op::kMove) {
      endPt += inner.ops[endOp] == Shape::Op::kCurve   ? 3
               : inner.ops[endOp] == Shape::Op::kClose ? 0
                                                       : 1;
      ++endOp;
    }
    // The ops ask for more points than there are; the figures gathered so far are kept.
    if (endPt > inner.points.size()) break;
    const std::vector<Point> pts(inner.points.begin() + pt, inner.points.begin() + endPt);
    // A figure running against the frame brings the winding count inside it to 1 - 1 = 0, a hole.
    // One running the same way would give 2 and stay drawable, so it is reversed.
    if ((signedArea(pts) > 0) != frameSign) {
      out.ops.insert(out.ops.end(), inner.ops.begin() + op, inner.ops.begin() + endOp);
      out.points.insert(out.points.end(), pts.begin(), pts.end());
    } else {
      // The same figure traced backwards: each segment ends where the one before began.
      out.ops.push_back(Shape::Op::kMove);
      out.points.push_back(pts.back());
      size_t at = pts.size() - 1;
      // Walks the ops from last to first, leaving out the opening move. Closes are passed over, as
      // one is added after the loop.
      for (size_t i = endOp; i-- > op + 1;) {
        const Shape::Op o = inner.ops[i];
        if (o == Shape::Op::kLine) {
          out.ops.push_back(Shape::Op::kLine);
          out.points.push_back(pts[at - 1]);
          at -= 1;
        } else if (o == Shape::Op::kCurve) {
          out.ops.push_back(Shape::Op::kCurve);
          // A curve p0, c1, c2, p3 is traced back from p3, so c2, c1 and p0 follow in that order.
          out.points.push_back(pts[at - 1]);
          out.points.push_back(pts[at - 2]);
          out.points.push_back(pts[at - 3]);
          at -= 3;
        }
      }
    }
    out.ops.push_back(Shape::Op::kClose);
    op = endOp, pt = endPt;
  }
  return out;
}

}  // namespace

void MetafileCanvas::beginPath() {
  inPath_ = true;
  path_ = {};
}
// The points stay in path_ for a later fill, stroke or clip.
void MetafileCanvas::endPath() { inPath_ = false; }
void MetafileCanvas::abortPath() {
  inPath_ = false;
  path_ = {};
}
void MetafileCanvas::closeFigure() {
  if (inPath_ && !path_.empty() && path_.ops.back() != Shape::Op::kClose)
    path_.ops.push_back(Shape::Op::kClose);
}
void MetafileCanvas::fillPath() {
  inPath_ = false;
  fillShape(path_, dc_.brush);
  path_ = {};
}
void MetafileCanvas::strokePath() {
  inPath_ = false;
  strokeShape(path_);
  path_ = {};
}
void MetafileCanvas::strokeAndFillPath() {
  inPath_ = false;
  fillShape(path_, dc_.brush);
  strokeShape(path_);
  path_ = {};
}
void MetafileCanvas::selectClipPath(int mode) {
  inPath_ = false;
  // The fill rule is fixed now, so a later change of fill mode does not alter this clip.
  ClipShape clip{std::move(path_), !dc_.winding};
  path_ = {};
  if (mode == kRgnCopy) {
    addClip(std::move(clip), true);
  } else if (mode == kRgnAnd) {
    addClip(std::move(clip), false);
  } else if (mode == kRgnDiff) {
    // The complement relies on opposite directions cancelling, so it needs the winding rule.
    addClip({complement(clip.shape, width_, height_), false}, false);
  }
  // Union and exclusive-or with the current clip cannot be drawn as an intersection;
  // the clip stays as it was.
}

void MetafileCanvas::applyClip() {
  // The flag is needed because two null pointers also compare equal before any clip has been
  // applied.
  if (clipApplied_ && appliedClip_ == dc_.clip) return;
  cairo_reset_clip(cr_);
  if (dc_.clip) {
    for (const ClipShape& c : *dc_.clip) {
      charge(c.shape.ops.size());
      // Clipping to an empty path leaves nothing drawable, so a shape that cannot be emitted hides
      // everything and does not lift the limit.
      if (!emitPath(c.shape)) cairo_new_path(cr_);
      cairo_set_fill_rule(cr_, c.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr_);
    }
  }
  appliedClip_ = dc_.clip;
  clipApplied_ = true;
}

void MetafileCanvas::addClip(ClipShape shape, bool replace) {
  auto next = std::make_shared<std::vector<ClipShape>>();
  // Works on a copy, since appliedClip_ may still point to the old list.
  if (!replace && dc_.clip) *next = *dc_.clip;
  // A full list stays as it is and the new shape is dropped; a replacing clip starts empty and
  // always fits.
  if (next->size() >= kMaxClipShapes) return;
  size_t cost = shape.shape.ops.size();
  for (const ClipShape& c : *next) cost += c.shape.ops.size();
  charge(cost);
  next->push_back(std::move(shape));
  dc_.clip = std::move(next);
}

void MetafileCanvas::intersectClipRect(const Rect& r) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  b.box(r);
  addClip({std::move(s), false}, false);
}

void MetafileCanvas::excludeClipRect(const Rect& r) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  b.box(r);
  addClip({complement(s, width_, height_), false}, false);
}

void MetafileCanvas::offsetClip(Point logical) {
  if (!dc_.clip) return;
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  // An offset is a distance, so the translation is left out: with scale 2 and x0 = 100, an offset
  // of 5 moves the clip by 10, not 110.
  const Point d = m.applyLinear(logical);
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
  // Moving the points in place would leave the pointer unchanged, and applyClip would keep the old
  // clip.
  auto next = std::make_shared<std::vector<ClipShape>>(*dc_.clip);
  for (ClipShape& c : *next) {
    charge(c.shape.points.size());
    for (Point& p : c.shape.points) p.x += d.x, p.y += d.y;
  }
  dc_.clip = std::move(next);
}

void MetafileCanvas::selectClipRects(std::span<const Rect> rects, int mode, bool device) {
  // Device rectangles have already passed the world and page steps, so only the frame applies.
  const Matrix m = device ? frame_ : toCanvas();
  if (!m.usable()) return;
  Shape s;
  ShapeBuilder b(m, s);
  charge(rects.size());
  for (const Rect& r : rects) {
    // Normalised rectangles all run the same way round, so overlaps add up under the winding rule
    // and the shape covers their union.
    b.box(normalised(r));
  }
  switch (mode) {
    case kRgnCopy:
      // With no rectangles the shape is empty, and the clip then hides everything, unlike
      // resetClip, which removes the limit.
      addClip({std::move(s), false}, true);
      break;
    case kRgnAnd:
      addClip({std::move(s), false}, false);
      break;
    case kRgnDiff:
      addClip({complement(s, width_, height_), false}, false);
      break;
    default:
      break;  // union or exclusive-or: see SelectClipPath
  }
}

// cairo's own clip is lifted only when applyClip next runs and sees the changed pointer.
void MetafileCanvas::resetClip() { dc_.clip.reset(); }

}  // namespace scenerist::imaging::codecs::metafile
