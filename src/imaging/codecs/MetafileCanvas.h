// The canvas the WMF and EMF players draw on with cairo, transparent where nothing is drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/Codec.h"
#include "imaging/ImageError.h"
#include "imaging/codecs/CanvasGeometry.h"
#include "imaging/codecs/DeviceState.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace scenerist::imaging::codecs::metafile {

// A record player's table entry: a record type and the function that plays it.
template <typename Player, typename Record>
struct RecordHandler {
  uint32_t type;
  void (*play)(Player&, const Record&);
};

// One metafile's drawing. Coordinates given to it are logical; it maps them through the
// world transform, the window and viewport, and the frame (device to canvas pixels).
class MetafileCanvas {
 public:
  // `budget` bounds the work (pixels covered plus points) a file may ask for.
  MetafileCanvas(uint32_t width, uint32_t height, uint64_t budget);
  ~MetafileCanvas();
  MetafileCanvas(const MetafileCanvas&) = delete;
  MetafileCanvas& operator=(const MetafileCanvas&) = delete;

  DeviceState& dc() { return dc_; }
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
  DeviceState dc_;
  std::vector<DeviceState> saved_;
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
bool readDib(std::span<const uint8_t> dib, uint32_t usage, MetafileCanvas& canvas, Dib& out);

// 8-bit text of the given character set as UTF-8 (Windows-1252 for all but symbol fonts,
// whose characters go to the private-use area their fonts map them from).
std::string codePageToUtf8(std::span<const uint8_t> bytes, uint8_t charset);
// Little-endian UTF-16 as UTF-8; bad surrogates become U+FFFD.
std::string utf16ToUtf8(std::span<const uint8_t> bytes);

}  // namespace scenerist::imaging::codecs::metafile
