// The metafile players' drawing state and its drawing with cairo. Every coordinate, size and
// count here comes from the file: matrices are checked before use, points are clamped inside
// cairo's fixed-point range, and the work of each figure is charged to a budget.
#include "imaging/codecs/Gdi.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "imaging/ImageError.h"
#include "imaging/codecs/Bmp.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs::gdi {
namespace {

// Replays metafile drawing onto a bitmap through cairo. Logical points pass through the world,
// page and frame matrices as a shape is built, so shapes, the open path and the clip are held in
// canvas pixels. While a path is open, figures are collected in it; otherwise they are filled and
// then stroked with the current brush and pen, once their cost is charged and the clip brought up
// to date. The drawing state can be saved and restored, and shares its clip list with the saved
// copies. Finishing releases cairo and hands over the bitmap, so it comes last.
constexpr double kPi = 3.14159265358979323846;
// cairo keeps coordinates as 24.8 fixed point; stay well inside its range.
constexpr double kCoordLimit = 1 << 22;
// Once the clip list is this long addClip ignores further shapes, which bounds what applyClip has
// to replay.
constexpr size_t kMaxClipShapes = 256;
// A save beyond this depth throws, which bounds the memory that saves without a matching restore
// can tie up.
constexpr size_t kMaxSavedStates = 65536;

// The drawing modes that change what is painted: black and white replace the pen or brush colour,
// nop skips the figure. With other modes the colour is painted as it is.
constexpr uint32_t kR2Black = 1, kR2Nop = 11, kR2White = 16;
// patBlt turns the first two into solid black and white fills and returns without drawing for the
// third.
constexpr uint32_t kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kDstInvert = 0x00550009;
// drawBitmap maps these to cairo's multiply, lighten and difference operators.
constexpr uint32_t kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086, kSrcInvert = 0x00660046;

// Infinity becomes plus or minus 4194304. NaN has no order and is not repaired here, so emitPath
// tests for it before clamping.
double clampCoord(double v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// The lead byte's high bits tell the length and the following bytes carry six bits apiece: U+20AC
// becomes E2 82 AC. Zero is dropped, so padding in a string leaves no trace. Callers must keep
// lone surrogates out, since they would be encoded like other values below 0x10000.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp == 0) return;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so E2 82 AC counts as one.
size_t codePoints(const std::string& utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

// One font face per face name, weight and slant, matched through fontconfig once.
cairo_font_face_t* fontFace(const std::string& face, int weight, bool italic) {
  // The cache is shared by the whole process, so the lock is held from the lookup through to the
  // insertion.
  static std::mutex mutex;
  static std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*> cache;
  const auto key = std::make_tuple(face, weight, italic);
  std::lock_guard lock(mutex);
  // The caller gets a reference of its own and must destroy it, whether the face was cached or has
  // just been matched; the cache keeps a separate one.
  if (auto it = cache.find(key); it != cache.end()) return cairo_font_face_reference(it->second);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  // With no name the family is left out and fontconfig falls back to its default.
  if (!face.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  // fontconfig has a weight scale of its own: 400 in OpenType is 80 there.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions must come before the match: they apply the font configuration and fill in
  // what the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  cairo_font_face_t* font = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  // cairo reports a failure through an error object, not through null, so the status has to be
  // tested.
  if (cairo_font_face_status(font) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(font);
    return nullptr;
  }
  // Files name few faces; a hostile one naming thousands stays uncached.
  if (cache.size() < 64) cache.emplace(key, cairo_font_face_reference(font));
  return font;
}

// Releases the surface at the end of the scope, also when the budget throws. cairo counts
// references, so a pattern made from the surface keeps it alive after the holder is gone.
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

// Adding 127 rounds to the nearest value: 200 at alpha 128 is 25727 / 255 = 100, and at alpha 255
// a value comes back unchanged.
uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

// A premultiplied cairo copy of a straight-alpha bitmap; null past cairo's size limit.
cairo_surface_t* surfaceOf(const Bitmap& bitmap) {
  // The caller owns the result. Null also stands for an empty bitmap or a failed allocation;
  // callers then skip the drawing.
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
    // cairo chooses the stride, so rows are found through it and not by width times four.
    uint8_t* dst = data + static_cast<size_t>(stride) * y;
    for (uint32_t x = 0; x < bitmap.width(); ++x, src += 4, dst += 4) {
      const uint8_t a = src[3];
      dst[0] = premultiply(src[0], a);
      dst[1] = premultiply(src[1], a);
      dst[2] = premultiply(src[2], a);
      dst[3] = a;
    }
  }
  // The pixels were written behind cairo's back; it has to be told before the surface is used as a
  // source.
  cairo_surface_mark_dirty(s);
  return s;
}

// Expects x and y from 0 to 7. Both diagonals run on unbroken when the tile repeats, and a hatch
// number above 4 falls to the diagonal cross.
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

// cairo lists the members column by column, so yx comes before xy; swapping them would turn
// rotations the other way.
cairo_matrix_t toCairo(const Matrix& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

}  // namespace

// The gate a matrix passes before it is drawn with. Entries that are not finite, as a zero window
// extent can cause, and nearly singular mappings are refused: a scale of 0.001 both ways has the
// determinant 1e-6 and passes, 1e-10 both ways gives 1e-20 and fails.
bool Matrix::usable() const {
  const double v[6] = {xx, yx, xy, yy, x0, y0};
  for (double d : v)
    if (!std::isfinite(d) || std::fabs(d) > 1e12) return false;
  const double det = determinant();
  return std::isfinite(det) && std::fabs(det) > 1e-18;
}

// Applies a first and b second, so the order matters: with a doubling x and b adding 5, 3 becomes
// 11; the other way round it becomes 16.
Matrix compose(const Matrix& a, const Matrix& b) {
  Matrix r;
  r.xx = b.xx * a.xx + b.xy * a.yx;
  r.yx = b.yx * a.xx + b.yy * a.yx;
  r.xy = b.xx * a.xy + b.xy * a.yy;
  r.yy = b.yx * a.xy + b.yy * a.yy;
  // The offset of a goes through the linear part of b before b's own offset is added.
  r.x0 = b.xx * a.x0 + b.xy * a.y0 + b.x0;
  r.y0 = b.yx * a.x0 + b.yy * a.y0 + b.y0;
  return r;
}

// Outside the symbol charset the bytes are read as Windows-1252, whatever the charset says: 0x80
// to 0x9F go through the table and the rest equal their Unicode numbers. The five slots that code
// page leaves undefined map to themselves.
std::string codePageToUtf8(std::span<const uint8_t> bytes, uint8_t charset) {
  static constexpr uint16_t k1252[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t c : bytes) {
    // Symbol fonts keep their glyphs in the private use area from U+F000, so 0x41 is looked up as
    // U+F041; control codes below 0x20 are not moved.
    if (charset == 2 && c >= 0x20)  // SYMBOL_CHARSET
      appendUtf8(out, 0xF000u + c);
    else
      appendUtf8(out, c >= 0x80 && c < 0xA0 ? k1252[c - 0x80] : c);
  }
  return out;
}

// Reads little-endian units. An odd last byte is ignored, and an unpaired surrogate becomes U+FFFD
// so that the result stays valid UTF-8.
std::string utf16ToUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t u = bytes[i] | bytes[i + 1] << 8;
    // A high surrogate counts as half of a pair only if two more bytes follow: D83D DE00 gives
    // 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t lo = bytes[i + 2] | bytes[i + 3] << 8;
      if (lo >= 0xDC00 && lo < 0xE000) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        // Together with the loop's own step this passes over the four bytes of the pair.
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    appendUtf8(out, u);
  }
  return out;
}

// Allows 256 units a pixel plus a fixed 2^28, so that small pictures can still hold many records,
// and stops at 2^33. A canvas of 1000 by 1000 gets 256,000,000 + 268,435,456 = 524,435,456 units.
uint64_t workBudget(uint32_t width, uint32_t height) {
  const uint64_t area = uint64_t{width} * height;
  return std::min<uint64_t>(area * 256 + (uint64_t{1} << 28), uint64_t{1} << 33);
}

// Shrinks the canvas as far as both minimum sides allow and does not enlarge it. The larger ratio
// decides: 1000 by 500 with a minimum of 200 by 200 has the ratios 0.2 and 0.4 and becomes 400 by
// 200. A minimum of zero on one side leaves the choice to the other.
CanvasSize reducedSize(uint32_t width, uint32_t height, uint32_t minWidth, uint32_t minHeight) {
  CanvasSize c{width, height, {}};
  if (minWidth == 0 && minHeight == 0) return c;
  const double s = std::max(double(minWidth) / width, double(minHeight) / height);
  if (s >= 1) return c;
  c.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(width * s)));
  c.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(height * s)));
  // The scale comes from the rounded sizes, so the picture still fills the canvas: 1001 pixels at
  // 0.1 become 101, scaled by 101 / 1001.
  c.scale.xx = double(c.width) / width;
  c.scale.yy = double(c.height) / height;
  return c;
}

// Returns false for the kinds of bitmap it passes over, which leaves out.bitmap untouched; an
// implausible run-length bitmap or an exhausted budget throws instead.
bool readDib(std::span<const uint8_t> dib, uint32_t usage, Canvas& canvas, Dib& out) {
  // Sixteen bytes cover the bit count of either header: at offset 10 in the 12-byte one, at offset
  // 14 in the longer ones.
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
    // A positive height means the rows are stored from the bottom up. A 12-byte header leaves the
    // flag as the caller set it.
    out.bottomUp = static_cast<int32_t>(le32(dib.data() + 8)) > 0;
  }
  if (usage == 1 && bits <= 8) return false;               // DIB_PAL_COLORS: indices into a palette
  if (compression == 4 || compression == 5) return false;  // JPEG and PNG are for printers
  const ImageSize size = readDibSize(dib, false);
  const uint64_t pixels = uint64_t{size.width} * size.height;
  // Run-length bitmaps may skip most of their pixels; keep them near what the file holds.
  if ((compression == 1 || compression == 2) && pixels > (uint64_t{1} << 22) + dib.size() * 256)
    throwCorrupt("Damaged metafile: a run-length bitmap is far larger than its data");
  // Charged before decoding, so a bitmap over the budget is refused before its pixels are
  // unpacked.
  canvas.charge(pixels);
  out.bitmap = decodeDib(dib, false);
  return true;
}

Canvas::Canvas(uint32_t width, uint32_t height, uint64_t budget)
    : bitmap_(width, height), width_(width), height_(height), budget_(budget) {
  checkCanvasSize(width, height);
  if (width == 0 || height == 0) throwCorrupt("Damaged metafile: the picture has no size");
  bitmap_.fillShape(0, 0, 0, 0);
  // The surface draws straight into the memory of bitmap_, which therefore has to outlive it.
  surface_ = cairo_image_surface_create_for_data(bitmap_.data(), CAIRO_FORMAT_ARGB32,
                                                 static_cast<int>(width), static_cast<int>(height),
                                                 static_cast<int>(bitmap_.stride()));
  cr_ = cairo_create(surface_);
  // A failed surface gives a failed context, so this one test covers both calls. The destructor
  // does not run when a constructor throws, hence the release here.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    cr_ = nullptr, surface_ = nullptr;
    throw ImageResourceError("Not enough memory to draw the metafile");
  }
}

// After finish() both pointers are null, so nothing is released twice.
Canvas::~Canvas() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

// The frame is the last step of toCanvas() and is applied as points are added, so a later change
// does not move shapes already built. The pixels per millimetre serve the map modes with physical
// units.
void Canvas::setFrame(const Matrix& deviceToCanvas, double pxPerMmX, double pxPerMmY) {
  frame_ = deviceToCanvas;
  pxPerMmX_ = pxPerMmX;
  pxPerMmY_ = pxPerMmY;
}

// The sum runs over the whole life of the canvas. Callers charge ahead of the costly step, so that
// a file over the budget stops before it.
void Canvas::charge(uint64_t units) {
  spent_ += units;
  if (spent_ > budget_) throw ImageResourceError("The metafile asks for too much drawing");
}

void Canvas::save() {
  if (saved_.size() >= kMaxSavedStates)
    throwCorrupt("Damaged metafile: its saved drawing states nest too deep");
  // A save draws nothing but copies the state, so it costs a flat amount.
  charge(16);
  saved_.push_back(dc_);
}

// A negative number counts back from the newest state, a positive one names a state from the
// oldest, starting at 1. With five saved, -2 and 4 both bring back index 3. Zero or a number past
// the stack is ignored.
void Canvas::restore(int which) {
  const size_t depth = saved_.size();
  size_t keep;
  if (which < 0) {
    // Widened before negating, since the negative of the smallest int does not fit an int.
    const size_t back = static_cast<size_t>(-static_cast<int64_t>(which));
    if (back > depth) return;
    keep = depth - back;
  } else {
    if (which == 0 || static_cast<size_t>(which) > depth) return;
    keep = static_cast<size_t>(which) - 1;
  }
  // The states saved after this one go with it and cannot be restored later.
  dc_ = std::move(saved_[keep]);
  saved_.resize(keep);
}

// Logical units to device pixels. In the modes with physical units y points up, so its scale is
// negative; an unknown mode keeps one pixel a unit.
Matrix Canvas::pageToDevice() const {
  double sx = 1, sy = 1;
  switch (dc_.mapMode) {
    case kMmLoMetric:
      sx = pxPerMmX_ * 0.1, sy = -pxPerMmY_ * 0.1;
      break;
    case kMmHiMetric:
      sx = pxPerMmX_ * 0.01, sy = -pxPerMmY_ * 0.01;
      break;
    case kMmLoEnglish:
      // A hundredth of an inch is 0.254 mm; the modes below use a thousandth of an inch and 1/1440
      // inch in the same way.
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
        // Both axes take the smaller scale but keep their own signs, so shapes keep their
        // proportions and a flipped axis stays flipped: 2 and -0.5 become 0.5 and -0.5.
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
  // Places the window origin on the viewport origin: with a scale of 0.5, window origin 100 and
  // viewport origin 20, x0 is -30 and logical 100 lands on 20.
  m.x0 = dc_.viewportOrg.x - dc_.windowOrg.x * sx;
  m.y0 = dc_.viewportOrg.y - dc_.windowOrg.y * sy;
  return m;
}

// World transform first, then the page mapping, then the frame. Nothing is cached, so a change of
// state takes effect with the next figure.
Matrix Canvas::toCanvas() const { return compose(compose(dc_.world, pageToDevice()), frame_); }

// --- figures -------------------------------------------------------------------------------

namespace {

// Adds operations to a shape and maps their points to the canvas at once. It holds references, so
// the matrix and the shape must outlive it. A move or line adds one point, a curve three and a
// close none; code that walks a shape relies on these counts.
class Builder {
 public:
  Builder(const Matrix& m, Shape& out) : m_(m), out_(out) {}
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

Rect normalised(const Rect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Twice the signed area of each figure's outline (control points included); the sign
// gives its direction.
double signedArea(const std::vector<Point>& pts) {
  double a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point& p = pts[i];
    const Point& q = pts[(i + 1) % pts.size()];
    // Clamping keeps an infinite corner from turning the sum into NaN. A square with side 2,
    // traced clockwise on the screen, gives 8.
    a += clampCoord(p.x) * clampCoord(q.y) - clampCoord(q.x) * clampCoord(p.y);
  }
  return a;
}

// Everything outside `inner`: the canvas with each of inner's figures turned against it,
// drawn with the winding rule. (cairo's even-odd clipping of such rectangles fails.)
Shape complement(const Shape& inner, uint32_t width, uint32_t height) {
  Shape out;
  // The frame lies one pixel outside the canvas, so its own edges leave no blended rim on the
  // visible pixels.
  const std::vector<Point> frame = {
      {-1, -1}, {width + 1.0, -1}, {width + 1.0, height + 1.0}, {-1, height + 1.0}};
  out.ops = {Shape::Op::kMove, Shape::Op::kLine, Shape::Op::kLine, Shape::Op::kLine,
             Shape::Op::kClose};
  out.points = frame;
  const bool frameSign = signedArea(frame) > 0;
  // Split into figures: each starts at a move.
  size_t op = 0, pt = 0;
  while (op < inner.ops.size()) {
    // An operation before the first move belongs to no figure: it is skipped along with its
    // points, to keep both indexes in step.
    if (inner.ops[op] != Shape::Op::kMove) {  // a figure must start with a move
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
    // The operations ask for more points than there are; the figures up to here are kept.
    if (endPt > inner.points.size()) break;
    const std::vector<Point> pts(inner.points.begin() + pt, inner.points.begin() + endPt);
    // A figure that already runs against the frame is copied. Inside it the winding is +1 - 1 = 0,
    // so that area is left out, while around it the frame's +1 remains.
    if ((signedArea(pts) > 0) != frameSign) {
      out.ops.insert(out.ops.end(), inner.ops.begin() + op, inner.ops.begin() + endOp);
      out.points.insert(out.points.end(), pts.begin(), pts.end());
    } else {
      // The same figure traced backwards: each segment ends where the one before began.
      out.ops.push_back(Shape::Op::kMove);
      // Starts from the last point and walks the operations from the end: move A, line B, line C
      // becomes move C, line B, line A.
      out.points.push_back(pts.back());
      size_t at = pts.size() - 1;
      for (size_t i = endOp; i-- > op + 1;) {
        const Shape::Op o = inner.ops[i];
        if (o == Shape::Op::kLine) {
          out.ops.push_back(Shape::Op::kLine);
          out.points.push_back(pts[at - 1]);
          at -= 1;
        } else if (o == Shape::Op::kCurve) {
          out.ops.push_back(Shape::Op::kCurve);
          // The two control points swap places as well, so that the curve keeps its form when run
          // from its end to its start.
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

void appendShape(Shape& to, const Shape& from) {
  to.ops.insert(to.ops.end(), from.ops.begin(), from.ops.end());
  to.points.insert(to.points.end(), from.points.begin(), from.points.end());
}

Brush solidBrush(Colour c) {
  Brush b;
  b.colour = c;
  return b;
}

}  // namespace

// An open path only collects the outline; whether it is filled or stroked is decided when the path
// is used. Outside a path the fill comes first, so that the pen's line lies on top of it.
void Canvas::addFigure(Shape&& shape, bool closed, bool fill, bool stroke) {
  if (closed && !shape.empty() && shape.ops.back() != Shape::Op::kClose)
    shape.ops.push_back(Shape::Op::kClose);
  if (inPath_) {
    charge(shape.ops.size());
    appendShape(path_, shape);
    return;
  }
  if (fill) fillShape(shape, dc_.brush);
  if (stroke) strokeShape(shape);
}

// The position is kept in logical units and moves even when the mapping is unusable, so later
// records start from the right point.
void Canvas::moveTo(Point p) {
  dc_.position = p;
  if (inPath_) {
    const Matrix m = toCanvas();
    if (!m.usable()) return;
    Shape s;
    Builder(m, s).move(p);
    appendShape(path_, s);
  }
}

void Canvas::lineTo(Point p) {
  const Point from = dc_.position;
  dc_.position = p;
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  // Inside a path the line carries on from the last point. A move is needed when there is nothing
  // to carry on from: outside a path, at its start or after a closed figure.
  if (!inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose) b.move(from);
  b.line(p);
  addFigure(std::move(s), false, false, true);
}

// Neither uses nor moves the current position, unlike polylineTo.
void Canvas::polyline(std::span<const Point> points) {
  if (points.size() < 2) return;
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  b.move(points[0]);
  for (size_t i = 1; i < points.size(); ++i) b.line(points[i]);
  addFigure(std::move(s), false, false, true);
}

void Canvas::polylineTo(std::span<const Point> points) {
  if (points.empty()) return;
  const Point from = dc_.position;
  dc_.position = points.back();
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  if (!inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose) b.move(from);
  for (const Point& p : points) b.line(p);
  addFigure(std::move(s), false, false, true);
}

void Canvas::polyPolyline(std::span<const Point> points, std::span<const uint32_t> counts) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  size_t at = 0;
  for (uint32_t n : counts) {
    // The index at does not pass the size, so the subtraction cannot wrap. A count beyond the
    // remaining points ends the loop, and the lines before it are still drawn.
    if (n > points.size() - at) break;
    for (uint32_t i = 0; i < n; ++i) i == 0 ? b.move(points[at + i]) : b.line(points[at + i]);
    at += n;
  }
  addFigure(std::move(s), false, false, true);
}

void Canvas::polyPolygon(std::span<const Point> points, std::span<const uint32_t> counts) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  size_t at = 0;
  for (uint32_t n : counts) {
    if (n > points.size() - at) break;
    for (uint32_t i = 0; i < n; ++i) i == 0 ? b.move(points[at + i]) : b.line(points[at + i]);
    // Closed one by one, because addFigure closes just the last figure of a shape.
    if (n) b.close();
    at += n;
  }
  addFigure(std::move(s), true, true, true);
}

// Without fromCurrent the first point is the start and the rest come in threes: seven points make
// two curves. With it the current position is the start and six points make two. Leftover points
// are ignored.
void Canvas::polyBezier(std::span<const Point> points, bool fromCurrent) {
  const Matrix m = toCanvas();
  size_t at = 0;
  Point start = dc_.position;
  if (!fromCurrent) {
    if (points.empty()) return;
    start = points[0];
    at = 1;
  }
  const size_t curves = (points.size() - at) / 3;
  // The end of the last whole curve becomes the position, even if the mapping then rules out
  // drawing.
  if (fromCurrent && curves) dc_.position = points[at + curves * 3 - 1];
  if (!m.usable() || curves == 0) return;
  Shape s;
  Builder b(m, s);
  if (!fromCurrent || !inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose)
    b.move(start);
  for (size_t i = 0; i < curves; ++i, at += 3) b.curve(points[at], points[at + 1], points[at + 2]);
  addFigure(std::move(s), false, false, true);
}

// Points and types are read side by side up to the shorter list. Bit 0 of a type closes the figure
// after that point, and the other bits say what the point does.
void Canvas::polyDraw(std::span<const Point> points, std::span<const uint8_t> types) {
  const Matrix m = toCanvas();
  const size_t n = std::min(points.size(), types.size());
  if (n == 0) return;
  Shape s;
  Builder b(m, s);
  Point current = dc_.position;
  Point figureStart = current;
  bool started = false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t t = types[i] & ~1u;
    if (t == 6) {  // PT_MOVETO
      b.move(points[i]);
      figureStart = points[i];
      started = true;
    } else if (t == 2) {  // PT_LINETO
      // Drawing before the first move starts from the current position.
      if (!started) b.move(current), started = true;
      b.line(points[i]);
    } else if (t == 4 && i + 2 < n) {  // PT_BEZIERTO, three points
      if (!started) b.move(current), started = true;
      b.curve(points[i], points[i + 1], points[i + 2]);
      i += 2;
    } else {
      throwCorrupt("Damaged EMF file: a point of a PolyDraw has an unknown type");
    }
    current = points[i];
    // For a curve i already stands on its third point, so that point's flag is the one that
    // counts. Closing takes the position back to the start of the figure.
    if (types[i] & 1) {
      b.close();
      current = figureStart;
    }
  }
  dc_.position = current;
  if (m.usable()) addFigure(std::move(s), false, false, true);
}

// Adds three sides; addFigure closes the outline and so draws the fourth.
void Canvas::rectangle(const Rect& r) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  b.move({r.left, r.top});
  b.line({r.right, r.top});
  b.line({r.right, r.bottom});
  b.line({r.left, r.bottom});
  addFigure(std::move(s), true, true, true);
}

void Canvas::roundRect(const Rect& box, double cw, double ch) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  const Rect r = normalised(box);
  // cw and ch are the full width and height of the corner ellipse. The radius stops at half the
  // side, so a corner width of 40 gives 20 on a box 60 wide but 15 on one 30 wide.
  const double rx = std::min(std::fabs(cw) / 2, (r.right - r.left) / 2);
  const double ry = std::min(std::fabs(ch) / 2, (r.bottom - r.top) / 2);
  constexpr double k = 0.5522847498307936;  // 4/3 (sqrt 2 - 1): a quarter circle as a curve
  Shape s;
  Builder b(m, s);
  b.move({r.left + rx, r.top});
  b.line({r.right - rx, r.top});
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
void Canvas::arcPoints(const Rect& box, double a0, double sweep, Shape& out, bool moveFirst,
                       bool& ok) const {
  const Matrix m = toCanvas();
  // ok tells the caller whether anything was added; on false the shape is as it was passed in.
  ok = m.usable() && std::isfinite(a0) && std::isfinite(sweep);
  if (!ok) return;
  const Rect r = normalised(box);
  const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const double rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
  // The minus sign makes a growing angle run counter-clockwise although y points down; slope is
  // the derivative of the same formula.
  auto at = [&](double t) { return Point{cx + rx * std::cos(t), cy - ry * std::sin(t)}; };
  auto slope = [&](double t) { return Point{-rx * std::sin(t), -ry * std::cos(t)}; };
  sweep = std::clamp(sweep, -2 * kPi, 2 * kPi);
  // At most a quarter turn goes into one curve: 100 degrees become two pieces of 50. The small
  // subtraction keeps rounding from making a fifth piece out of a full turn.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  const double step = sweep / n;
  // Length of the control arms relative to the slope, for a piece of this angle; about 0.5523 for
  // a quarter. A negative step gives a negative k, so the arms still point along the direction of
  // travel.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  Builder b(m, out);
  Point p0 = at(a0);
  // The line joins the arc to what the shape or the open path already holds, such as the centre of
  // a pie.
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

void Canvas::ellipseShape(const Rect& r, Shape& out, bool& ok) const {
  arcPoints(r, 0, 2 * kPi, out, true, ok);
}

void Canvas::ellipse(const Rect& r) {
  Shape s;
  bool ok = false;
  ellipseShape(r, s, ok);
  if (ok) addFigure(std::move(s), true, true, true);
}

// The arc runs between the rays from the centre through start and end, so these points need not
// lie on the ellipse. Chords and pies are closed and filled; the other kinds are just stroked.
void Canvas::arc(const Rect& box, Point start, Point end, ArcKind kind) {
  const Rect r = normalised(box);
  const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The lower bound keeps a flat box from dividing by zero below.
  const double rx = std::max((r.right - r.left) / 2, 1e-9);
  const double ry = std::max((r.bottom - r.top) / 2, 1e-9);
  // Dividing by the radii gives the ellipse's parameter angle, the one arcPoints works with, and
  // not the angle seen on the screen.
  const double a0 = std::atan2(-(start.y - cy) / ry, (start.x - cx) / rx);
  const double a1 = std::atan2(-(end.y - cy) / ry, (end.x - cx) / rx);
  // Counter-clockwise as seen on the device, unless the arc direction says otherwise.
  bool increasing = !dc_.clockwise;
  const Matrix m = toCanvas();
  // A mapping that mirrors turns the direction round, so it is reversed here to look right on the
  // canvas.
  if (m.determinant() < 0) increasing = !increasing;
  // Brought into the range above 0 up to a full turn. With start 0 and end 90 degrees the sweep is
  // 90 counter-clockwise and 270 clockwise; equal angles give the whole ellipse. NaN passes both
  // loops at once and is refused by arcPoints.
  double sweep = increasing ? a1 - a0 : a0 - a1;
  while (sweep <= 1e-12) sweep += 2 * kPi;
  while (sweep > 2 * kPi) sweep -= 2 * kPi;
  if (!increasing) sweep = -sweep;
  Shape s;
  bool ok = false;
  if (kind == ArcKind::kPie) {
    if (!m.usable()) return;
    Builder(m, s).move({cx, cy});
    arcPoints(r, a0, sweep, s, false, ok);
  } else if (kind == ArcKind::kArcTo) {
    if (!m.usable()) return;
    const Point from = dc_.position;
    if (!inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose)
      Builder(m, s).move(from);
    arcPoints(r, a0, sweep, s, false, ok);
    // The position goes to the arc's true end on the ellipse, not to the end point that was passed
    // in.
    dc_.position = {cx + rx * std::cos(a0 + sweep), cy - ry * std::sin(a0 + sweep)};
  } else {
    arcPoints(r, a0, sweep, s, true, ok);
  }
  if (!ok) return;
  const bool closed = kind == ArcKind::kChord || kind == ArcKind::kPie;
  addFigure(std::move(s), closed, closed, true);
}

// Draws a line from the current position to the start of the arc and then the arc; the position
// moves to the arc's end. Angles run counter-clockwise for positive values, and more than a full
// turn is cut to one.
void Canvas::angleArc(Point c, double radius, double startDeg, double sweepDeg) {
  const Matrix m = toCanvas();
  if (!m.usable() || !std::isfinite(startDeg) || !std::isfinite(sweepDeg)) return;
  const Rect box{c.x - radius, c.y - radius, c.x + radius, c.y + radius};
  const double a0 = startDeg * kPi / 180, sweep = std::clamp(sweepDeg, -360.0, 360.0) * kPi / 180;
  Shape s;
  if (!inPath_ || path_.empty() || path_.ops.back() == Shape::Op::kClose)
    Builder(m, s).move(dc_.position);
  bool ok = false;
  arcPoints(box, a0, sweep, s, false, ok);
  dc_.position = {c.x + radius * std::cos(a0 + sweep), c.y - radius * std::sin(a0 + sweep)};
  if (ok) addFigure(std::move(s), false, false, true);
}

void Canvas::setPixel(Point p, Colour c) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  const Point q = m.apply(p);
  // Written as a negated test so that NaN fails too.
  if (!(q.x >= 0 && q.y >= 0 && q.x < width_ && q.y < height_)) return;
  charge(1);
  applyClip();
  // Snapped to whole pixels, so the dot covers one pixel fully and is not blended over four.
  cairo_rectangle(cr_, std::floor(q.x), std::floor(q.y), 1, 1);
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_fill(cr_);
}

// --- paths ---------------------------------------------------------------------------------

void Canvas::beginPath() {
  inPath_ = true;
  path_ = {};
}
// The collected path is kept for the fill, stroke or clip that follows.
void Canvas::endPath() { inPath_ = false; }
void Canvas::abortPath() {
  inPath_ = false;
  path_ = {};
}
void Canvas::closeFigure() {
  // The test for an earlier close keeps repeated calls from adding more.
  if (inPath_ && !path_.empty() && path_.ops.back() != Shape::Op::kClose)
    path_.ops.push_back(Shape::Op::kClose);
}
// Painting uses up the path. inPath_ is cleared first, so figures drawn afterwards go to the
// canvas again.
void Canvas::fillPath() {
  inPath_ = false;
  fillShape(path_, dc_.brush);
  path_ = {};
}
void Canvas::strokePath() {
  inPath_ = false;
  strokeShape(path_);
  path_ = {};
}
void Canvas::strokeAndFillPath() {
  inPath_ = false;
  fillShape(path_, dc_.brush);
  strokeShape(path_);
  path_ = {};
}
void Canvas::selectClipPath(int mode) {
  inPath_ = false;
  // The clip keeps the fill mode of this moment; a later change of dc_.winding does not affect it.
  ClipShape clip{std::move(path_), !dc_.winding};
  path_ = {};
  if (mode == kRgnCopy) {
    addClip(std::move(clip), true);
  } else if (mode == kRgnAnd) {
    addClip(std::move(clip), false);
  } else if (mode == kRgnDiff) {
    // Intersecting with everything outside the path takes the path out of the clip. The complement
    // relies on the winding rule, hence false for even-odd.
    addClip({complement(clip.shape, width_, height_), false}, false);
  }
  // Union and exclusive-or with the current clip cannot be drawn as an intersection;
  // the clip stays as it was.
}

// --- filling and stroking ------------------------------------------------------------------

bool Canvas::emitPath(const Shape& shape) {
  cairo_new_path(cr_);
  size_t at = 0;
  for (const Shape::Op op : shape.ops) {
    const size_t n = op == Shape::Op::kCurve ? 3 : op == Shape::Op::kClose ? 0 : 1;
    // Returning false can leave part of the path in cairo; it is dropped by the next call, which
    // starts a new path.
    if (at + n > shape.points.size()) return false;
    double v[6];
    for (size_t i = 0; i < n; ++i) {
      const Point& p = shape.points[at + i];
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

void Canvas::chargeShape(const Shape& shape, double grow) {
  // Starts inside out, so a shape without points has no area and costs one unit plus its
  // operations.
  double x0 = kCoordLimit, y0 = kCoordLimit, x1 = -kCoordLimit, y1 = -kCoordLimit;
  for (const Point& p : shape.points) {
    const double x = clampCoord(p.x), y = clampCoord(p.y);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  // The cost follows the part of the bounding box on the canvas. A box of 10 by 20 inside it, with
  // grow 0, costs 11 * 21 + 5 + 1 = 237.
  x0 = std::max(x0 - grow, 0.0), y0 = std::max(y0 - grow, 0.0);
  x1 = std::min(x1 + grow, static_cast<double>(width_));
  y1 = std::min(y1 + grow, static_cast<double>(height_));
  const double area = x1 > x0 && y1 > y0 ? (x1 - x0 + 1) * (y1 - y0 + 1) : 0;
  charge(static_cast<uint64_t>(std::min(area, 1e15)) + shape.ops.size() + 1);
}

void Canvas::applyClip() {
  // Comparing pointers is enough, because clip lists are replaced and not changed in place.
  // appliedClip_ keeps its list alive, so the address cannot be reused for another one.
  if (clipApplied_ && appliedClip_ == dc_.clip) return;
  // cairo can only narrow a clip, so a changed list is replayed from the start.
  cairo_reset_clip(cr_);
  if (dc_.clip) {
    for (const ClipShape& c : *dc_.clip) {
      charge(c.shape.ops.size());
      // A shape that cannot be drawn becomes an empty path, which clips everything away.
      if (!emitPath(c.shape)) cairo_new_path(cr_);
      cairo_set_fill_rule(cr_, c.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr_);
    }
  }
  appliedClip_ = dc_.clip;
  clipApplied_ = true;
}

// Builds a new list instead of changing the current one, since saved states may share it and
// applyClip detects a change by the new pointer.
void Canvas::addClip(ClipShape shape, bool replace) {
  auto next = std::make_shared<std::vector<ClipShape>>();
  if (!replace && dc_.clip) *next = *dc_.clip;
  if (next->size() >= kMaxClipShapes) return;
  // The cost covers the whole copied list, so a long run of clip records gets dearer with its
  // length.
  size_t cost = shape.shape.ops.size();
  for (const ClipShape& c : *next) cost += c.shape.ops.size();
  charge(cost);
  next->push_back(std::move(shape));
  dc_.clip = std::move(next);
}

// Sets the colour or tile the next fill paints with. drawn comes back false when there is no
// usable tile, and the caller must then skip the fill.
void Canvas::setBrushSource(const Brush& brush, bool& drawn) {
  drawn = true;
  Colour c = brush.colour;
  if (dc_.rop2 == static_cast<int>(kR2Black)) c = {0, 0, 0};
  if (dc_.rop2 == static_cast<int>(kR2White)) c = {255, 255, 255};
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
    if (!d) return void(drawn = false);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint8_t* p = d + y * stride + x * 4;
        const bool on = hatchPixel(brush.hatch, x, y);
        // Pixels between the lines stay transparent, so whatever was painted underneath shows
        // through them.
        p[0] = on ? c.b : 0, p[1] = on ? c.g : 0, p[2] = on ? c.r : 0, p[3] = on ? 255 : 0;
      }
    cairo_surface_mark_dirty(tile.s);
  } else if (brush.kind == Brush::Kind::kPattern && brush.pattern) {
    const Bitmap& pat = *brush.pattern;
    charge(uint64_t{pat.width()} * pat.height());
    if (brush.mono) {
      Bitmap coloured(pat.width(), pat.height());
      for (uint32_t y = 0; y < pat.height(); ++y)
        for (uint32_t x = 0; x < pat.width(); ++x) {
          const uint8_t* s = pat.row(y) + x * 4;
          // A two-colour pattern takes the colours current at drawing time: dark pixels, with a
          // sum below 384, take the text colour and light ones the background. Black sums to 0 and
          // white to 765.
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
  // The pattern holds its own reference to the surface, and the context one to the pattern, so
  // both holders may let go on return.
  PatternHolder pattern{cairo_pattern_create_for_surface(tile.s)};
  cairo_pattern_set_extend(pattern.p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern.p, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr_, pattern.p);
}

void Canvas::fillShape(const Shape& shape, const Brush& brush) {
  if (brush.kind == Brush::Kind::kNull || shape.empty() || dc_.rop2 == static_cast<int>(kR2Nop))
    return;
  // Charged first, so a fill over the budget throws before cairo starts on it.
  chargeShape(shape, 0);
  applyClip();
  if (!emitPath(shape)) return;
  cairo_set_fill_rule(cr_, dc_.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  // GDI paints the gaps of a hatch in the background colour when the background is opaque. The
  // path is preserved for the hatch itself.
  if (brush.kind == Brush::Kind::kHatched && dc_.opaqueBackground) {
    const Colour& k = dc_.background;
    cairo_set_source_rgb(cr_, k.r / 255.0, k.g / 255.0, k.b / 255.0);
    cairo_fill_preserve(cr_);
  }
  bool drawn = false;
  setBrushSource(brush, drawn);
  if (drawn) cairo_fill(cr_);
  // Clears the path that is left over when no source could be set.
  cairo_new_path(cr_);
}

double Canvas::penWidth() const {
  const Pen& pen = dc_.pen;
  if (pen.cosmetic || pen.width <= 0) return 1;
  // The pen has one width even where x and y scale differently, so the geometric mean is taken:
  // scales of 2 and 8 give 4, and a pen 3 wide becomes 12 pixels.
  const double scale = std::sqrt(std::fabs(toCanvas().determinant()));
  const double w = pen.width * scale;
  if (!std::isfinite(w)) return 1;
  // At least one pixel, so thin lines do not fade away when the picture is reduced.
  return std::clamp(w, 1.0, 1e5);
}

namespace {

// The dash pattern of a pen style, in canvas pixels for a line `width` wide; empty is solid.
std::vector<double> penDashes(const Pen& pen, uint32_t style, double width) {
  std::vector<double> dashes;
  const double u = std::max(width, 1.0);
  // Thin lines use fixed lengths in pixels. Thicker ones scale with the pen: a dash at width 4 is
  // 12 on and 4 off.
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
      // The file's lengths count in pen widths. The clamp also removes negative lengths, which
      // cairo would refuse by putting its context in an error state.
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

void Canvas::strokeShape(const Shape& shape) {
  const Pen& pen = dc_.pen;
  const uint32_t style = pen.style & kPsStyleMask;
  if (style == kPsNull || shape.empty() || dc_.rop2 == static_cast<int>(kR2Nop)) return;
  const double width = penWidth();
  // The line reaches half its width beyond the outline; the extra pixel covers blended edges.
  chargeShape(shape, width / 2 + 1);

  std::vector<double> dashes = penDashes(pen, style, width);
  if (!dashes.empty()) {
    double period = 0;
    for (double d : dashes) period += d;
    double length = 0;
    // An estimate: control points count as corners and jumps between figures as lines. An outline
    // of 2,400 pixels with dashes of 18 and 6 gives 2400 / 24 * 2 = 200 pieces.
    for (size_t i = 1; i < shape.points.size(); ++i)
      length += std::hypot(clampCoord(shape.points[i].x) - clampCoord(shape.points[i - 1].x),
                           clampCoord(shape.points[i].y) - clampCoord(shape.points[i - 1].y));
    // Tiny dashes along a huge outline would be millions of pieces: draw it solid.
    const double pieces = period > 0.5 ? length / period * dashes.size() : 1e300;
    // Dashes that add up to half a pixel or less also land here, which keeps an all-zero pattern
    // from reaching cairo.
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
  // With an opaque background the gaps take the background colour: a solid line goes down first
  // and the dashes are drawn over it.
  if (!dashes.empty() && dc_.opaqueBackground) {
    cairo_set_dash(cr_, nullptr, 0, 0);
    const Colour& k = dc_.background;
    cairo_set_source_rgb(cr_, k.r / 255.0, k.g / 255.0, k.b / 255.0);
    cairo_stroke_preserve(cr_);
  }
  // An empty list turns dashing off, so this serves solid pens too.
  cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
  Colour c = pen.colour;
  if (dc_.rop2 == static_cast<int>(kR2Black)) c = {0, 0, 0};
  if (dc_.rop2 == static_cast<int>(kR2White)) c = {255, 255, 255};
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_stroke(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
}

// --- bitmaps and regions -------------------------------------------------------------------

void Canvas::patBlt(const Rect& r, uint32_t rop) {
  if (rop == kDstInvert) return;
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  b.box(r);
  Brush brush = dc_.brush;
  if (rop == kBlackness) brush = solidBrush({0, 0, 0});
  if (rop == kWhiteness) brush = solidBrush({255, 255, 255});
  const int rop2 = dc_.rop2;
  // The fill must use the brush as it is: 13 is none of the modes fillShape treats specially. The
  // previous mode is put back afterwards.
  dc_.rop2 = 13;
  fillShape(s, brush);
  dc_.rop2 = rop2;
}

// Stretches the source rectangle onto the destination. Either may have its corners swapped, which
// mirrors the picture, because the signs of the sizes are carried through the matrix.
void Canvas::drawBitmap(const Bitmap& src, const Rect& srcRect, const Rect& dest, uint32_t rop) {
  if (rop == kBlackness || rop == kWhiteness) return patBlt(dest, rop);
  const Matrix m = toCanvas();
  if (!m.usable() || src.empty()) return;
  const double sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  // The sizes are divisors below; the negated test turns NaN away as well.
  if (!(std::fabs(sw) > 0) || !(std::fabs(sh) > 0)) return;
  const Point p0 = m.apply({dest.left, dest.top});
  const Point px = m.apply({dest.right, dest.top});
  const Point py = m.apply({dest.left, dest.bottom});
  // Source pixels to canvas pixels.
  Matrix f;
  f.xx = (px.x - p0.x) / sw, f.yx = (px.y - p0.y) / sw;
  f.xy = (py.x - p0.x) / sh, f.yy = (py.y - p0.y) / sh;
  // Chosen so that the source corner lands on p0: with a scale of 10 and the source starting at 2,
  // x0 is p0.x - 20.
  f.x0 = p0.x - f.xx * srcRect.left - f.xy * srcRect.top;
  f.y0 = p0.y - f.yx * srcRect.left - f.yy * srcRect.top;
  if (!f.usable()) return;
  // Only the part of the source rectangle inside the image is drawn.
  const Rect s = normalised(srcRect);
  const Rect inside{std::max(s.left, 0.0), std::max(s.top, 0.0),
                    std::min(s.right, static_cast<double>(src.width())),
                    std::min(s.bottom, static_cast<double>(src.height()))};
  if (inside.right <= inside.left || inside.bottom <= inside.top) return;
  Shape area;
  Builder b(f, area);
  b.box(inside);
  // area was built with f and so is already in canvas pixels; the source pixels are charged
  // separately because surfaceOf copies them all.
  chargeShape(area, 1);
  charge(uint64_t{src.width()} * src.height());

  SurfaceHolder surface{surfaceOf(src)};
  if (!surface.s) return;
  PatternHolder pattern{cairo_pattern_create_for_surface(surface.s)};
  // cairo's pattern matrix leads from the canvas back to the source, the opposite of f.
  cairo_matrix_t inverse = toCairo(f);
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  cairo_pattern_set_matrix(pattern.p, &inverse);
  // Repeats the edge pixels outward; otherwise smoothing would blend the border with transparency.
  cairo_pattern_set_extend(pattern.p, CAIRO_EXTEND_PAD);
  // GDI stretches by repeating pixels; smoothing shows only when shrinking.
  if (std::fabs(f.determinant()) > 1.01) cairo_pattern_set_filter(pattern.p, CAIRO_FILTER_NEAREST);
  applyClip();
  if (!emitPath(area)) return;
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  // For channels of 0 or 255 these operators give the same results as the bitwise and, or and
  // exclusive-or; values in between are approximated. Other raster operations are drawn as a plain
  // copy over the canvas.
  if (rop == kSrcAnd) op = CAIRO_OPERATOR_MULTIPLY;
  if (rop == kSrcPaint) op = CAIRO_OPERATOR_LIGHTEN;
  if (rop == kSrcInvert) op = CAIRO_OPERATOR_DIFFERENCE;
  cairo_set_operator(cr_, op);
  cairo_set_source(cr_, pattern.p);
  cairo_fill(cr_);
  // The other drawing methods rely on this operator being in place.
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Canvas::fillRegion(std::span<const Rect> rects, const Brush& brush) {
  const Matrix m = toCanvas();
  if (!m.usable() || rects.empty()) return;
  Shape s;
  Builder b(m, s);
  for (const Rect& r : rects) {
    b.box(r);
  }
  const bool winding = dc_.winding;
  // With the even-odd rule, the overlap of two rectangles would be left unpainted.
  dc_.winding = true;
  fillShape(s, brush);
  dc_.winding = winding;
}

// --- clipping ------------------------------------------------------------------------------

void Canvas::intersectClipRect(const Rect& r) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  b.box(r);
  addClip({std::move(s), false}, false);
}

// Clips to what lies outside the rectangle, as an intersection can only take area away.
void Canvas::excludeClipRect(const Rect& r) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  b.box(r);
  addClip({complement(s, width_, height_), false}, false);
}

void Canvas::offsetClip(Point logical) {
  if (!dc_.clip) return;
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  // The offset is a distance, so the translation of the mapping must not be added.
  const Point d = m.applyLinear(logical);
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
  // Works on a copy, since saved states may hold the same list.
  auto next = std::make_shared<std::vector<ClipShape>>(*dc_.clip);
  for (ClipShape& c : *next) {
    charge(c.shape.points.size());
    for (Point& p : c.shape.points) p.x += d.x, p.y += d.y;
  }
  dc_.clip = std::move(next);
}

void Canvas::selectClipRects(std::span<const Rect> rects, int mode, bool device) {
  // Device rectangles skip the world and page mapping; just the frame is applied.
  const Matrix m = device ? frame_ : toCanvas();
  if (!m.usable()) return;
  Shape s;
  Builder b(m, s);
  charge(rects.size());
  for (const Rect& r : rects) {
    // Putting the corners in order makes the boxes run the same way round, so with the winding
    // rule their overlaps stay inside the clip.
    b.box(normalised(r));
  }
  switch (mode) {
    case kRgnCopy:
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

// A null list means no clipping at all; saved states keep their own.
void Canvas::resetClip() { dc_.clip.reset(); }

// --- text ----------------------------------------------------------------------------------

namespace {

// The glyphs' matrix: rotated by the escapement, upright on the canvas even where the
// mapping turns the y axis up, and placed at the reference point.
Matrix textMatrix(const Matrix& m, double escapement, Point ref) {
  Matrix linear = m;
  linear.x0 = linear.y0 = 0;
  // Flipping the glyphs' y axis undoes the mirroring. The reference point below still goes through
  // the full mapping, so just the letters turn, not their place.
  if (linear.determinant() < 0) linear.xy = -linear.xy, linear.yy = -linear.yy;
  // Escapement counts tenths of a degree, counter-clockwise: 900 turns the baseline straight up.
  const double angle = escapement / 10 * kPi / 180;
  Matrix rotate;
  rotate.xx = std::cos(angle), rotate.yx = -std::sin(angle);
  rotate.xy = std::sin(angle), rotate.yy = std::cos(angle);
  Matrix a = compose(rotate, linear);
  const Point origin = m.apply(ref);
  // Text far off the canvas never shows; keep cairo's glyph positions in range.
  a.x0 = clampCoord(origin.x), a.y0 = clampCoord(origin.y);
  return a;
}

// The em size of a font of the given logical height, with the face already set on `cr`.
double emSize(cairo_t* cr, double height, double scale) {
  // A negative height is the em size itself; zero stands for a default of 12 canvas pixels,
  // converted to text units.
  if (height < 0) return -height;
  if (!(height > 0)) return 12 / scale;
  // A positive height is the cell: ascent and descent, measured on an ordinary size.
  cairo_set_font_size(cr, 256);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  // An ascent and descent of 300 together at size 256 make a cell height of 30 an em of 25.6. This
  // relies on drawText having set the identity matrix.
  return fe.ascent + fe.descent > 0 ? height * 256 / (fe.ascent + fe.descent) : height;
}

// Below a tenth of a pixel nothing shows; past 16,384 pixels a glyph is larger than any
// screen, and font engines refuse such sizes (cairo then leaks the failed font).
bool drawableSize(double em, double scale, const Matrix& a) {
  // The axes are measured separately, so text squashed flat in one direction is caught even when
  // its mean scale looks normal.
  const double wide = em * std::hypot(a.xx, a.yx), tall = em * std::hypot(a.xy, a.yy);
  const bool hidden = !std::isfinite(em) || em * scale < 0.1 || std::min(wide, tall) < 0.05;
  return !hidden && !(std::max(wide, tall) > 16384);
}

// Places the glyphs by the file's advances when it gives one for each character, else by the
// font's own; returns the text's advance.
double placeGlyphs(cairo_scaled_font_t* font, cairo_glyph_t* glyphs, int count,
                   const std::string& text, std::span<const double> dx) {
  // Ligatures and other shaping can make the number of glyphs differ from that of the characters,
  // and the file's advances would then fall on the wrong glyphs. With advances 10 and 12 two
  // glyphs sit at 0 and 10, and the result is 22.
  if (dx.size() >= static_cast<size_t>(count) && codePoints(text) == static_cast<size_t>(count)) {
    double x = 0;
    for (int i = 0; i < count; ++i) {
      glyphs[i].x = x;
      glyphs[i].y = 0;
      x += std::isfinite(dx[i]) ? std::clamp(dx[i], -kCoordLimit, kCoordLimit) : 0;
    }
    return x;
  }
  cairo_text_extents_t te;
  cairo_scaled_font_glyph_extents(font, glyphs, count, &te);
  return te.x_advance;
}

// How far the text align moves the glyphs from the reference point.
Point alignShift(uint32_t textAlign, double advance, const cairo_font_extents_t& fe) {
  // The glyphs' y is the baseline. Bottom alignment lifts it by the descent; the default, top,
  // lowers it by the ascent.
  Point shift;
  switch (textAlign & kTaHorizMask) {
    case kTaCenter:
      shift.x = -advance / 2;
      break;
    case kTaRight:
      shift.x = -advance;
      break;
    default:
      break;
  }
  switch (textAlign & kTaVertMask) {
    case kTaBaseline:
      break;
    case kTaBottom:
      shift.y = -fe.descent;
      break;
    default:
      shift.y = fe.ascent;
      break;
  }
  return shift;
}

// Glyphs placed in the text's own units, ready to draw.
struct PlacedText {
  // Borrowed from the caller, who must keep the glyphs alive while this is in use.
  const cairo_glyph_t* glyphs;
  int count;
  Point shift;     // from the reference point, by the text align
  double advance;  // the text's length
  double em, scale;
  cairo_font_extents_t extents;
};

// Draws the glyphs in the text colour, over their background box when `background` and the
// background is opaque, with the font's underline and strike-out.
void paintGlyphs(cairo_t* cr, const DcState& dc, const PlacedText& t, bool background) {
  const cairo_font_extents_t& fe = t.extents;
  if (dc.opaqueBackground && background) {
    cairo_rectangle(cr, t.shift.x, t.shift.y - fe.ascent, t.advance, fe.ascent + fe.descent);
    const Colour& k = dc.background;
    cairo_set_source_rgb(cr, k.r / 255.0, k.g / 255.0, k.b / 255.0);
    cairo_fill(cr);
  }
  const Colour& c = dc.text;
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  // Large glyphs go through paths: the glyph cache would hold each one as a huge bitmap.
  if (t.em * t.scale > 256) {
    cairo_glyph_path(cr, t.glyphs, t.count);
    cairo_fill(cr);
  } else {
    cairo_show_glyphs(cr, t.glyphs, t.count);
  }
  // A sixteenth of the em, but at least one canvas pixel: 1 / scale is that pixel in text units.
  const double thick = std::max(t.em / 16, 1 / t.scale);
  if (dc.font.underline) {
    cairo_rectangle(cr, t.shift.x, t.shift.y + t.em / 8, t.advance, thick);
    cairo_fill(cr);
  }
  if (dc.font.strikeout) {
    cairo_rectangle(cr, t.shift.x, t.shift.y - t.em * 0.28, t.advance, thick);
    cairo_fill(cr);
  }
}

}  // namespace

void Canvas::drawText(Point ref, const std::string& text, std::span<const double> dx,
                      uint32_t options, const Rect* rect) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  const bool opaqueBox = rect && (options & kEtoOpaque);
  // The box is painted even when the text is empty, so this comes before the early return.
  if (opaqueBox) {
    Shape s;
    Builder b(m, s);
    b.box(*rect);
    const int rop2 = dc_.rop2;
    dc_.rop2 = 13;
    fillShape(s, solidBrush(dc_.background));
    dc_.rop2 = rop2;
  }
  if (text.empty()) return;
  const bool updateCp = dc_.textAlign & kTaUpdateCp;
  // In this mode the current position replaces the given point and is moved on by the text's
  // advance at the end.
  if (updateCp) ref = dc_.position;

  const Matrix a = textMatrix(m, dc_.font.escapement, ref);
  const double scale = std::sqrt(std::fabs(a.determinant()));
  if (!a.usable() || !(scale > 0)) return;

  cairo_font_face_t* face =
      fontFace(dc_.font.face, std::clamp(dc_.font.weight == 0 ? 400 : dc_.font.weight, 1, 1000),
               dc_.font.italic);
  if (!face) return;
  struct FaceHolder {
    cairo_font_face_t* f;
    ~FaceHolder() { cairo_font_face_destroy(f); }
  } faceHolder{face};
  // Applied before cairo_save, so that the clip on record is still the one in force after the
  // restore.
  applyClip();
  cairo_save(cr_);
  // The rectangle is already in canvas pixels, and emSize measures without a transform; the text
  // matrix follows further down.
  cairo_identity_matrix(cr_);
  if (rect && (options & kEtoClipped)) {
    Shape s;
    Builder b(m, s);
    b.box(*rect);
    if (emitPath(s)) cairo_clip(cr_);
  }
  cairo_set_font_face(cr_, face);
  const double em = emSize(cr_, dc_.font.height, scale);
  if (!drawableSize(em, scale, a)) {
    cairo_restore(cr_);
    return;
  }
  const cairo_matrix_t cm = toCairo(a);
  cairo_set_matrix(cr_, &cm);
  cairo_set_font_size(cr_, em);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);

  // The budget may end the drawing part way: the glyphs are freed on the way out.
  struct Glyphs {
    cairo_glyph_t* g = nullptr;
    ~Glyphs() { cairo_glyph_free(g); }
  } held;
  int count = 0;
  // Must come after the face, matrix and size are set, because a scaled font is fixed to all
  // three. It belongs to the context and is not released here.
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
  if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.data(), static_cast<int>(text.size()),
                                       &held.g, &count, nullptr, nullptr,
                                       nullptr) != CAIRO_STATUS_SUCCESS ||
      count <= 0) {
    cairo_restore(cr_);
    return;
  }
  cairo_glyph_t* glyphs = held.g;
  double advance = placeGlyphs(font, glyphs, count, text, dx);
  const Point shift = alignShift(dc_.textAlign, advance, fe);
  // Positions are still in text units here, so the limit is divided by the scale to hold in canvas
  // pixels.
  const double reach = kCoordLimit / scale;
  advance = std::clamp(advance, -reach, reach);
  for (int i = 0; i < count; ++i) {
    glyphs[i].x = std::clamp(glyphs[i].x + shift.x, -reach, reach);
    glyphs[i].y = std::clamp(glyphs[i].y + shift.y, -reach, reach);
  }
  // The background box in canvas pixels, capped at the canvas area so that oversized text costs no
  // more than a full repaint.
  const double boxArea = std::fabs(advance) * (fe.ascent + fe.descent) * scale * scale;
  charge(static_cast<uint64_t>(std::min(boxArea, double(width_) * height_)) +
         static_cast<uint64_t>(count));
  // The text's own background box is left out when the given rectangle has already been painted.
  paintGlyphs(cr_, dc_, {glyphs, count, shift, advance, em, scale, fe}, !opaqueBox);
  cairo_restore(cr_);
  if (updateCp) dc_.position.x += advance;
}

// --- objects -------------------------------------------------------------------------------

bool selectInto(DcState& dc, const Object& o) {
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

// --- result --------------------------------------------------------------------------------

Bitmap Canvas::finish() {
  // cairo must have written its pending drawing and let go of the memory before the pixels are
  // read. The null pointers keep the destructor from releasing again, and nothing can be drawn
  // after this.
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
      // Opaque pixels are the same in both forms. Transparent ones are set to zero, since alpha is
      // the divisor below.
      if (a == 255) continue;
      if (a == 0) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      // Half of alpha is added to round to the nearest: 64 at alpha 128 is (16320 + 64) / 128 =
      // 128. The cap guards against a colour value above its alpha.
      for (int i = 0; i < 3; ++i)
        p[i] = static_cast<uint8_t>(std::min(255u, (p[i] * 255u + a / 2) / a));
    }
  }
  return std::move(bitmap_);
}

}  // namespace scenerist::imaging::codecs::gdi
