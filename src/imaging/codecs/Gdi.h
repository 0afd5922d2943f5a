// The drawing state shared by the WMF and EMF players (pens, brushes, fonts, mapping modes,
// saved states, clipping, paths) and its drawing with cairo onto a transparent canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/Codec.h"
#include "imaging/ImageError.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace scenerist::imaging::codecs::gdi {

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

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};
// A COLORREF: red in the low byte.
inline Colour colourRef(uint32_t c) {
  return {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
}

enum PenStyle : uint32_t {
  kPsSolid = 0,
  kPsDash = 1,
  kPsDot = 2,
  kPsDashDot = 3,
  kPsDashDotDot = 4,
  kPsNull = 5,
  kPsInsideFrame = 6,
  kPsUserStyle = 7,
  kPsAlternate = 8,
  kPsStyleMask = 0xF,
  kPsEndCapSquare = 0x100,
  kPsEndCapFlat = 0x200,
  kPsEndCapMask = 0xF00,
  kPsJoinBevel = 0x1000,
  kPsJoinMiter = 0x2000,
  kPsJoinMask = 0xF000,
};

struct Pen {
  uint32_t style = kPsSolid;
  double width = 0;       // logical units; 0 draws one pixel wide
  bool cosmetic = false;  // always one pixel wide
  Colour colour;
  std::vector<double> dashes;  // user style, in pen widths
};

struct Brush {
  enum class Kind { kSolid, kNull, kHatched, kPattern } kind = Kind::kSolid;
  Colour colour{255, 255, 255};
  uint32_t hatch = 0;
  // A pattern's pixels; with `mono`, dark pixels take the text colour and light ones the
  // background colour when drawn.
  std::shared_ptr<const Bitmap> pattern;
  bool mono = false;
};

// A LOGBRUSH: solid, hatched, or for any other style none.
inline Brush logBrush(uint32_t style, Colour colour, uint32_t hatch) {
  Brush b;
  b.colour = colour;
  b.hatch = hatch;
  b.kind = style == 0   ? Brush::Kind::kSolid
           : style == 2 ? Brush::Kind::kHatched
                        : Brush::Kind::kNull;
  return b;
}

struct Font {
  double height = 0;      // logical; < 0 is the em size, > 0 the cell height, 0 a default
  double escapement = 0;  // tenths of a degree, counter-clockwise
  int weight = 400;
  bool italic = false, underline = false, strikeout = false;
  uint8_t charset = 0;
  std::string face;  // UTF-8
};

struct Object {
  enum class Kind { kEmpty, kPen, kBrush, kFont, kRegion, kOther } kind = Kind::kEmpty;
  Pen pen;
  Brush brush;
  Font font;
  std::vector<Rect> region;  // logical rectangles
};

inline Object makeObject(Object::Kind kind) {
  Object o;
  o.kind = kind;
  return o;
}

enum MapMode {
  kMmText = 1,
  kMmLoMetric,
  kMmHiMetric,
  kMmLoEnglish,
  kMmHiEnglish,
  kMmTwips,
  kMmIsotropic,
  kMmAnisotropic
};
enum TextAlign : uint32_t {
  kTaUpdateCp = 1,
  kTaRight = 2,
  kTaCenter = 6,
  kTaHorizMask = 6,
  kTaBottom = 8,
  kTaBaseline = 24,
  kTaVertMask = 24
};
enum TextOption : uint32_t { kEtoOpaque = 2, kEtoClipped = 4, kEtoGlyphIndex = 0x10 };
enum RegionMode { kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5 };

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

struct DcState {
  Pen pen;
  Brush brush;
  Font font;
  Colour text{0, 0, 0}, background{255, 255, 255};
  bool opaqueBackground = true;
  uint32_t textAlign = 0;
  bool winding = false;
  int rop2 = 13;  // R2_COPYPEN
  int mapMode = kMmText;
  Point windowOrg, windowExt{1, 1}, viewportOrg, viewportExt{1, 1};
  Matrix world;
  Point position;  // logical
  bool clockwise = false;
  double miterLimit = 10;
  std::shared_ptr<const std::vector<ClipShape>> clip;  // intersected; none is everything
};

// Makes a pen, brush or font the current one; false for the other kinds.
bool selectInto(DcState& dc, const Object& o);

// A record player's table entry: a record type and the function that plays it.
template <typename Player, typename Record>
struct RecordHandler {
  uint32_t type;
  void (*play)(Player&, const Record&);
};

// One metafile's drawing. Coordinates given to it are logical; it maps them through the
// world transform, the window and viewport, and the frame (device to canvas pixels).
class Canvas {
 public:
  // `budget` bounds the work (pixels covered plus points) a file may ask for.
  Canvas(uint32_t width, uint32_t height, uint64_t budget);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  DcState& dc() { return dc_; }
  // Device pixels to canvas pixels, and the reference device's pixels per millimetre for
  // the metric mapping modes.
  void setFrame(const Matrix& deviceToCanvas, double pxPerMmX, double pxPerMmY);
  const Matrix& frame() const { return frame_; }
  void charge(uint64_t units);

  void save();
  void restore(int which);

  // Figures; while a path is open they join it instead of drawing.
  void moveTo(Point p);
  void lineTo(Point p);
  void polyline(std::span<const Point> points);
  void polylineTo(std::span<const Point> points);
  void polyPolyline(std::span<const Point> points, std::span<const uint32_t> counts);
  void polyPolygon(std::span<const Point> points, std::span<const uint32_t> counts);
  void polyBezier(std::span<const Point> points, bool fromCurrent);
  // PT_* types per point: 6 move, 2 line, 4 bezier, with 1 closing the figure.
  void polyDraw(std::span<const Point> points, std::span<const uint8_t> types);
  void rectangle(const Rect& r);
  void roundRect(const Rect& r, double cornerWidth, double cornerHeight);
  void ellipse(const Rect& r);
  enum class ArcKind { kArc, kArcTo, kChord, kPie };
  void arc(const Rect& box, Point start, Point end, ArcKind kind);
  void angleArc(Point centre, double radius, double startDeg, double sweepDeg);
  void setPixel(Point p, Colour c);

  void beginPath();
  void endPath();
  void abortPath();
  void closeFigure();
  void fillPath();
  void strokePath();
  void strokeAndFillPath();
  void selectClipPath(int mode);

  // Fills a logical rectangle with the brush (PatBlt), or black or white for those
  // raster operations.
  void patBlt(const Rect& r, uint32_t rop);
  // Draws `src`'s rectangle into the logical rectangle `dest` (any sign: mirrors).
  void drawBitmap(const Bitmap& src, const Rect& srcRect, const Rect& dest, uint32_t rop);
  void fillRegion(std::span<const Rect> rects, const Brush& brush);

  void intersectClipRect(const Rect& r);
  void excludeClipRect(const Rect& r);
  void offsetClip(Point logical);
  // Rectangles in logical units, or in device units when `device`.
  void selectClipRects(std::span<const Rect> rects, int mode, bool device);
  void resetClip();

  // `text` is UTF-8; `dx` the logical advance of each character, or empty.
  void drawText(Point ref, const std::string& text, std::span<const double> dx, uint32_t options,
                const Rect* rect);

  // The drawing as straight-alpha BGRA; undrawn pixels are transparent.
  Bitmap finish();

 private:
  Matrix pageToDevice() const;
  Matrix toCanvas() const;
  bool mapPoint(Point p, Point& out) const;
  void addFigure(Shape&& shape, bool closed, bool fill, bool stroke);
  void fillShape(const Shape& shape, const Brush& brush);
  void strokeShape(const Shape& shape);
  bool emitPath(const Shape& shape);
  void applyClip();
  void chargeShape(const Shape& shape, double grow);
  void setBrushSource(const Brush& brush, bool& drawn);
  void ellipseShape(const Rect& r, Shape& out, bool& ok) const;
  void arcPoints(const Rect& box, double a0, double sweep, Shape& out, bool moveFirst,
                 bool& ok) const;
  void addClip(ClipShape shape, bool replace);
  double penWidth() const;

  Bitmap bitmap_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  uint32_t width_, height_;
  uint64_t budget_;
  uint64_t spent_ = 0;
  DcState dc_;
  std::vector<DcState> saved_;
  Matrix frame_;
  double pxPerMmX_ = 96 / 25.4, pxPerMmY_ = 96 / 25.4;
  bool inPath_ = false;
  Shape path_;
  std::shared_ptr<const std::vector<ClipShape>> appliedClip_;
  bool clipApplied_ = false;
};

// Refuses canvases past the image limits or cairo's 32,767 pixels a side. Inline: the SVG
// reader, in a module of its own, needs it without the rest of the players.
inline void checkCanvasSize(uint64_t width, uint64_t height) {
  checkImageSize(width, height);
  if (width > 32767 || height > 32767) throwTooLarge(width, height);
}
// The drawing work a canvas of this size may take: generous for real drawings, bounded for
// hostile ones.
uint64_t workBudget(uint32_t width, uint32_t height);

// The canvas of a decode that may draw smaller than the picture (a thumbnail asks for at
// least minWidth x minHeight): its size and its scale from the full picture.
struct CanvasSize {
  uint32_t width = 0, height = 0;
  Matrix scale;
};
CanvasSize reducedSize(uint32_t width, uint32_t height, uint32_t minWidth, uint32_t minHeight);

// A metafile decode: the player set up for the parsed layout on a canvas no larger than the
// options ask for, then playing the records.
template <typename Player, typename Layout>
Bitmap playMetafile(const Layout& layout, std::span<const uint8_t> data,
                    const DecodeOptions& options) {
  Player player(layout,
                reducedSize(layout.width, layout.height, options.minWidth, options.minHeight));
  return player.play(data);
}

// A bitmap held in a record (info header, palette, then the pixels).
struct Dib {
  Bitmap bitmap;
  bool bottomUp = true;
};
// False for bitmaps not drawn (palette-index colours, JPEG or PNG data); damaged ones raise
// ImageError. The decode is charged to the canvas.
bool readDib(std::span<const uint8_t> dib, uint32_t usage, Canvas& canvas, Dib& out);

// 8-bit text of the given character set as UTF-8 (Windows-1252 for all but symbol fonts,
// whose characters go to the private-use area their fonts map them from).
std::string codePageToUtf8(std::span<const uint8_t> bytes, uint8_t charset);
// Little-endian UTF-16 as UTF-8; bad surrogates become U+FFFD.
std::string utf16ToUtf8(std::span<const uint8_t> bytes);

}  // namespace scenerist::imaging::codecs::gdi
