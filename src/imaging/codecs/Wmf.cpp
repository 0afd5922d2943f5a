// Windows metafiles, placeable and plain: 16-bit GDI records played onto the shared canvas.
// The picture is the placeable header's bounds at 96 pixels per inch, else the window extent.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/MetafileCanvas.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

using namespace metafile;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
// Nine 16-bit words, the same count that headerAt requires in the header's own size field.
constexpr size_t kHeaderSize = 18;

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged WMF file: " + what); }

// False means either too few bytes or wrong values; parse() tests the length again to tell the two
// apart.
bool headerAt(std::span<const uint8_t> data, size_t at) {
  if (data.size() < at + kHeaderSize) return false;
  const uint8_t* p = data.data() + at;
  const uint16_t type = le16(p), words = le16(p + 2), version = le16(p + 4);
  return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

// The key alone is enough for a placeable file. The plain header behind it is checked later, in
// parse().
bool sniff(std::span<const uint8_t> head) {
  return (head.size() >= 4 && le32(head.data()) == kPlaceableKey) || headerAt(head, 0);
}

// A record: its function, and its parameters read as 16-bit words with bounds checks.
class Record {
 public:
  Record(uint16_t function, const uint8_t* p, size_t bytes)
      : function_(function), p_(p), bytes_(bytes) {}
  uint16_t function() const { return function_; }
  size_t words() const { return bytes_ / 2; }
  int16_t i16(size_t i) const { return static_cast<int16_t>(u16(i)); }
  // Indexes count 16-bit words from the start of the parameters, after the 6-byte record header.
  // The other word readers go through this check, so a handler may read a field without testing
  // the record's length first.
  uint16_t u16(size_t i) const {
    if (2 * i + 2 > bytes_) tooShort();
    return le16(p_ + 2 * i);
  }
  // The low word is stored first.
  uint32_t u32(size_t i) const { return u16(i) | uint32_t{u16(i + 1)} << 16; }
  std::span<const uint8_t> bytes(size_t from, size_t count) const {
    // Testing from first keeps the subtraction from wrapping below zero, and comparing against the
    // remainder avoids an overflow in from + count.
    if (from > bytes_ || count > bytes_ - from) tooShort();
    return {p_ + from, count};
  }
  std::span<const uint8_t> from(size_t from) const {
    if (from > bytes_) tooShort();
    return {p_ + from, bytes_ - from};
  }

 private:
  [[noreturn]] static void tooShort() { damaged("a record is shorter than its contents"); }
  uint16_t function_;
  // Points into the file's bytes without owning them; a Record is meant to live for one call of
  // the visitor.
  const uint8_t* p_;
  size_t bytes_;
};

// What parse() learns before anything is drawn: the picture size in pixels, the starting window,
// the size of the object table and the offset where the records begin.
struct Layout {
  bool placeable = false;
  Rect bounds;
  size_t records = 0;
  uint16_t objects = 0;
  uint32_t width = 0, height = 0;
  Point windowOrg, windowExt;
};

// Calls `f(record)` for each record until the end record; false from `f` stops.
template <typename F>
void forEachRecord(std::span<const uint8_t> data, size_t at, F&& f) {
  // A file may stop without its end record; a partial record header is only padding.
  while (data.size() - at >= 6) {
    const uint8_t* p = data.data() + at;
    const uint32_t words = le32(p);
    const uint16_t function = le16(p + 4);
    // The size counts the record's own three header words. Anything less would make the parameter
    // length wrap, and a size of 0 would leave the loop standing still.
    if (words < 3) damaged("a record's size is " + std::to_string(words) + " words");
    // Widened before doubling, because 0x80000000 words would become 0 bytes in 32 bits.
    const uint64_t bytes = uint64_t{words} * 2;
    if (bytes > data.size() - at) throwTruncated();
    if (function == 0) return;  // META_EOF
    // The six header bytes are taken off, so a record of 3 words arrives with no parameters.
    if (!f(Record(function, p + 6, static_cast<size_t>(bytes) - 6))) return;
    at += static_cast<size_t>(bytes);
  }
}

Layout parse(std::span<const uint8_t> data) {
  Layout l;
  size_t at = 0;
  if (data.size() >= 4 && le32(data.data()) == kPlaceableKey) {
    // Must come before the fixed offsets are read, since so far only the four key bytes are known
    // to exist.
    needBytes(data, 0, kPlaceableSize);
    const uint8_t* p = data.data();
    l.placeable = true;
    // The bounds are signed 16-bit values in the order left, top, right, bottom.
    l.bounds = {double(int16_t(le16(p + 6))), double(int16_t(le16(p + 8))),
                double(int16_t(le16(p + 10))), double(int16_t(le16(p + 12)))};
    const uint16_t inch = le16(p + 14);
    if (inch == 0) damaged("the header gives 0 units per inch");
    // Bounds may run backwards, so the pixel size uses the absolute difference. With 1440 units
    // per inch, a width of 2880 units gives 2880 * 96 / 1440 = 192 pixels.
    const double w = std::round(std::fabs(l.bounds.right - l.bounds.left) * 96 / inch);
    const double h = std::round(std::fabs(l.bounds.bottom - l.bounds.top) * 96 / inch);
    // Checked while still 64 bits wide, before the values are narrowed into the layout.
    checkCanvasSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    l.width = static_cast<uint32_t>(w), l.height = static_cast<uint32_t>(h);
    l.windowOrg = {l.bounds.left, l.bounds.top};
    // The sign is kept here, unlike in the pixel size, so that reversed bounds still map as a
    // mirrored window.
    l.windowExt = {l.bounds.right - l.bounds.left, l.bounds.bottom - l.bounds.top};
    at = kPlaceableSize;
  }
  // at is 0 for a plain file and 22 for a placeable one, whose ordinary header follows the
  // placeable part.
  if (!headerAt(data, at)) {
    if (data.size() < at + kHeaderSize) throwTruncated();
    throwNotFormat("WMF");
  }
  l.objects = le16(data.data() + at + 10);
  l.records = at + kHeaderSize;
  // Without bounds, the records are walked once just for the first window extent, and the walk
  // stops there. One window unit then counts as one pixel. Playing starts again from the first
  // record, so later extents still change the mapping but not the picture size.
  if (!l.placeable) {
    bool haveExt = false;
    forEachRecord(data, l.records, [&](const Record& r) {
      if (r.function() == 0x020C) {  // META_SETWINDOWEXT
        // The record stores y before x.
        l.windowExt = {double(r.i16(1)), double(r.i16(0))};
        haveExt = true;
        return false;
      }
      return true;
    });
    if (!haveExt) damaged("no window extent gives the picture size");
    const double w = std::fabs(l.windowExt.x), h = std::fabs(l.windowExt.y);
    checkCanvasSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    l.width = static_cast<uint32_t>(w), l.height = static_cast<uint32_t>(h);
  }
  // Reached by both kinds of file: small bounds can round to 0 pixels, and a window extent can be
  // 0 on one side.
  if (l.width == 0 || l.height == 0) damaged("the picture has no size");
  return l;
}

// Reads the layout without playing any record.
ImageSize readSize(const ImageSource& src) {
  const Layout l = parse(src.data);
  return {l.width, l.height};
}

// The 16-bit region structure: scans of left-right pairs between a top and a bottom.
std::vector<Rect> readRegion(const Record& r) {
  const uint16_t scans = r.u16(5);
  std::vector<Rect> rects;
  size_t at = 11;  // words: header 5, size, count, max scan, bounding box 4
  // A scan is a count, a top, a bottom, count edge values and one closing word. Reads go through
  // Record's checks, so a count that runs past the record ends in an error.
  for (uint32_t s = 0; s < scans; ++s) {
    const uint16_t count = r.u16(at);
    const double top = r.i16(at + 1), bottom = r.i16(at + 2);
    // Written as i + 1 < count so that a count of 0 does not wrap; an odd last edge is dropped. A
    // count of 4 gives two rectangles, from words at + 3 and at + 4, then at + 5 and at + 6.
    for (uint32_t i = 0; i + 1 < count; i += 2)
      rects.push_back({double(r.i16(at + 3 + i)), top, double(r.i16(at + 4 + i)), bottom});
    // For a count of 4 this moves on by 8 words to the next scan.
    at += 3 + count + 1;
  }
  return rects;
}

// Numbers come from words 0, 2 and 4, single-byte flags from byte 10 on, and the face name from
// byte 18. The name ends at a zero byte, after 32 bytes or at the end of the record, whichever
// comes first.
Font readFont(const Record& r) {
  Font f;
  f.height = r.i16(0);
  f.escapement = r.i16(2);
  f.weight = r.i16(4);
  const auto flags = r.bytes(10, 8);
  f.italic = flags[0], f.underline = flags[1], f.strikeout = flags[2], f.charset = flags[3];
  const auto rest = r.from(18);
  size_t n = 0;
  while (n < rest.size() && n < 32 && rest[n]) ++n;
  f.face = codePageToUtf8(rest.first(n), 0);
  return f;
}

// The playing state the record handlers share: the canvas and the object table.
class Player {
 public:
  // Sets up the state that the first record expects: the window from the layout mapped onto the
  // whole picture, and an object table with as many default slots as the header announces.
  Player(const Layout& l, const CanvasSize& size)
      : canvas(size.width, size.height, workBudget(size.width, size.height)), layout_(l) {
    canvas.setFrame(size.scale, 96 / 25.4, 96 / 25.4);
    objects_.resize(l.objects);
    DeviceState& dc = canvas.dc();
    dc.mapMode = kMmAnisotropic;
    dc.windowOrg = l.windowOrg;
    dc.windowExt = l.windowExt;
    // The viewport uses the picture's own size rather than the canvas's; the factor between them
    // is passed to setFrame above.
    dc.viewportExt = {double(l.width), double(l.height)};
  }

  Bitmap play(std::span<const uint8_t> data);

  DeviceState& dc() { return canvas.dc(); }

  // Puts the object into the lowest free slot. Records name objects by slot number alone, so this
  // order has to be kept: with slots 0 to 2 filled and 1 deleted, the next object becomes number
  // 1.
  void create(Object object) {
    for (Object& slot : objects_) {
      if (slot.kind == Object::Kind::kEmpty) {
        slot = std::move(object);
        return;
      }
    }
    // The header's count is often too small; the table grows as GDI's would.
    if (objects_.size() >= 65535) damaged("it creates too many objects");
    objects_.push_back(std::move(object));
  }

  // An index inside the table may still name an empty slot, so callers look at the kind. The
  // reference is into a vector that create() can grow; do not hold it across a create().
  Object& object(uint16_t index) {
    if (index >= objects_.size())
      damaged("a record uses object " + std::to_string(index) + " of " +
              std::to_string(objects_.size()));
    return objects_[index];
  }

  void blit(std::span<const uint8_t> dib, uint32_t usage, double xSrc, double ySrc, double srcW,
            double srcH, const Rect& dest, uint32_t rop) {
    Dib d;
    // A bitmap that readDib turns down is skipped, and the rest of the picture still plays.
    if (!readDib(dib, usage, canvas, d)) return;
    // A bottom-up bitmap counts its source rows from the bottom.
    if (d.bottomUp) ySrc = d.bitmap.height() - ySrc - srcH;
    canvas.drawBitmap(d.bitmap, {xSrc, ySrc, xSrc + srcW, ySrc + srcH}, dest, rop);
  }

  // length and stringAt are in bytes, while the advances after the string are 16-bit words.
  void text(const Record& r, double x, double y, size_t length, size_t stringAt, uint32_t options,
            const Rect* rect, bool withDx) {
    const auto bytes = r.bytes(stringAt, length);
    // The bytes are read in the character set of the font selected at this moment, so the order of
    // font and text records matters.
    const std::string utf8 = codePageToUtf8(bytes, canvas.dc().font.charset);
    std::vector<double> dx;
    // Rounds up past the padding byte of an odd string. With stringAt 8 and length 5 the text
    // fills bytes 8 to 12, byte 13 is padding, and (8 + 5 + 1) / 2 gives word 7, byte 14.
    const size_t dxAt = (stringAt + length + 1) / 2;
    // Advances are used when there is one for each byte of the string; a shorter list is ignored
    // and dx stays empty.
    if (withDx && r.words() >= dxAt + length) {
      dx.resize(length);
      for (size_t i = 0; i < length; ++i) dx[i] = r.i16(dxAt + i);
    }
    canvas.drawText({x, y}, utf8, dx, options, rect);
  }

  MetafileCanvas canvas;

 private:
  Layout layout_;
  std::vector<Object> objects_;
};

Rect rectAt(const Record& r, size_t i) {  // bottom, right, top, left
  // GDI's parameters are stored last to first, so the four words are read backwards to give left,
  // top, right, bottom.
  return {double(r.i16(i + 3)), double(r.i16(i + 2)), double(r.i16(i + 1)), double(r.i16(i))};
}

// A point stored y first.
Point pointAt(const Record& r, size_t i) { return {double(r.i16(i + 1)), double(r.i16(i))}; }

// Points in these lists are stored x first, unlike those that pointAt reads.
std::vector<Point> readPoints(const Record& r, size_t first, size_t count) {
  std::vector<Point> pts(count);
  // Called for its bounds check; the returned span is not needed.
  r.bytes(first * 2, count * 4);
  for (size_t i = 0; i < count; ++i)
    pts[i] = {double(r.i16(first + 2 * i)), double(r.i16(first + 2 * i + 1))};
  return pts;
}

// The record handlers, one for each record drawn (or a family of them); a record without
// one (palettes, escapes, flood fills and the like) draws nothing here.
using Handler = void (*)(Player&, const Record&);

// A colour takes two words, so it is read as 32 bits.
void playSetBkColor(Player& p, const Record& r) { p.dc().background = colourRef(r.u32(0)); }
void playSetBkMode(Player& p, const Record& r) { p.dc().opaqueBackground = r.u16(0) == 2; }
// The window always maps onto the picture.
void playSetMapMode(Player& p, const Record& r) {
  // Modes other than isotropic, the fixed-unit ones included, are played as anisotropic.
  p.dc().mapMode = r.u16(0) == kMmIsotropic ? kMmIsotropic : kMmAnisotropic;
}
void playSetRop2(Player& p, const Record& r) { p.dc().rop2 = r.u16(0); }
void playSetPolyFillMode(Player& p, const Record& r) { p.dc().winding = r.u16(0) == 2; }
void playSetTextColor(Player& p, const Record& r) { p.dc().text = colourRef(r.u32(0)); }
void playSetTextAlign(Player& p, const Record& r) { p.dc().textAlign = r.u16(0); }
void playSetWindowOrg(Player& p, const Record& r) { p.dc().windowOrg = pointAt(r, 0); }
void playSetWindowExt(Player& p, const Record& r) { p.dc().windowExt = pointAt(r, 0); }
void playSetViewportOrg(Player& p, const Record& r) { p.dc().viewportOrg = pointAt(r, 0); }
void playSetViewportExt(Player& p, const Record& r) { p.dc().viewportExt = pointAt(r, 0); }

void playOffsetWindowOrg(Player& p, const Record& r) {
  DeviceState& dc = p.dc();
  // Word 0 is the y offset and word 1 the x offset.
  dc.windowOrg.x += r.i16(1), dc.windowOrg.y += r.i16(0);
}

void playOffsetViewportOrg(Player& p, const Record& r) {
  DeviceState& dc = p.dc();
  dc.viewportOrg.x += r.i16(1), dc.viewportOrg.y += r.i16(0);
}

// SCALEWINDOWEXT, SCALEVIEWPORTEXT
void playScaleExt(Player& p, const Record& r) {
  DeviceState& dc = p.dc();
  // The parameters are laid out alike for both functions; only the extent they change differs.
  Point& ext = r.function() == 0x0410 ? dc.windowExt : dc.viewportExt;
  // Words 0 and 2 are the divisors for y and x. If either is 0, both axes keep their extent. An
  // extent of 100 scaled by 1 over 2 becomes 50.
  if (r.i16(0) && r.i16(2)) {
    ext.x = ext.x * r.i16(3) / r.i16(2);
    ext.y = ext.y * r.i16(1) / r.i16(0);
  }
}

void playLineTo(Player& p, const Record& r) { p.canvas.lineTo(pointAt(r, 0)); }
void playMoveTo(Player& p, const Record& r) { p.canvas.moveTo(pointAt(r, 0)); }
void playExcludeClipRect(Player& p, const Record& r) { p.canvas.excludeClipRect(rectAt(r, 0)); }
void playIntersectClipRect(Player& p, const Record& r) { p.canvas.intersectClipRect(rectAt(r, 0)); }
void playOffsetClipRgn(Player& p, const Record& r) { p.canvas.offsetClip(pointAt(r, 0)); }

// ARC, PIE, CHORD
void playArc(Player& p, const Record& r) {
  // The end point comes first, then the start, then the rectangle from word 4.
  const Point end = pointAt(r, 0), start = pointAt(r, 2);
  const auto kind = r.function() == 0x0817   ? MetafileCanvas::ArcKind::kArc
                    : r.function() == 0x081A ? MetafileCanvas::ArcKind::kPie
                                             : MetafileCanvas::ArcKind::kChord;
  p.canvas.arc(rectAt(r, 4), start, end, kind);
}

void playEllipse(Player& p, const Record& r) { p.canvas.ellipse(rectAt(r, 0)); }
void playRectangle(Player& p, const Record& r) { p.canvas.rectangle(rectAt(r, 0)); }
void playRoundRect(Player& p, const Record& r) {
  // Word 1 is the corner's horizontal size and word 0 its vertical size; the rectangle follows
  // from word 2.
  p.canvas.roundRect(rectAt(r, 2), r.i16(1), r.i16(0));
}

void playPatBlt(Player& p, const Record& r) {
  // The raster operation fills words 0 and 1, then come height, width, y and x. The corner is
  // built from position plus size.
  const double h = r.i16(2), w = r.i16(3), y = r.i16(4), x = r.i16(5);
  p.canvas.patBlt({x, y, x + w, y + h}, r.u32(0));
}

void playSaveDc(Player& p, const Record&) { p.canvas.save(); }
// Read as signed, because GDI uses negative values to count back from the latest saved state.
void playRestoreDc(Player& p, const Record& r) { p.canvas.restore(r.i16(0)); }
void playSetPixel(Player& p, const Record& r) {
  // The colour comes first here, and the point follows from word 2.
  p.canvas.setPixel(pointAt(r, 2), colourRef(r.u32(0)));
}

void playTextOut(Player& p, const Record& r) {
  const size_t n = r.u16(0);
  // The position sits behind the string, which is padded to whole words. Five characters take
  // bytes 2 to 6 plus one of padding, so y is in word 1 + (5 + 1) / 2 = 4 and x in word 5.
  const size_t yAt = 1 + (n + 1) / 2;
  p.text(r, r.i16(yAt + 1), r.i16(yAt), n, 2, 0, nullptr, false);
}

void playExtTextOut(Player& p, const Record& r) {
  const size_t n = r.u16(2);
  const uint16_t options = r.u16(3);
  Rect rect;
  size_t at = 4;
  // The rectangle is present only when one of these two flags is set. It moves the string from
  // byte 8 to byte 16, so testing the wrong flags would shift the text and its advances.
  const bool hasRect = options & (kEtoOpaque | kEtoClipped);
  if (hasRect) {
    // Stored left, top, right, bottom, so rectAt, which reads the reverse order, does not fit
    // here.
    rect = {double(r.i16(4)), double(r.i16(5)), double(r.i16(6)), double(r.i16(7))};
    at = 8;
  }
  p.text(r, r.i16(1), r.i16(0), n, at * 2, options, hasRect ? &rect : nullptr, true);
}

// POLYGON, POLYLINE
void playPoly(Player& p, const Record& r) {
  const auto pts = readPoints(r, 1, r.u16(0));
  if (r.function() == 0x0325) {
    p.canvas.polyline(pts);
  } else {
    // A polygon is drawn as a polygon list with one entry, so both records share the same filling
    // code.
    const uint32_t n = static_cast<uint32_t>(pts.size());
    p.canvas.polyPolygon(pts, std::span(&n, 1));
  }
}

void playPolyPolygon(Player& p, const Record& r) {
  const uint16_t polygons = r.u16(0);
  std::vector<uint32_t> counts(polygons);
  size_t total = 0;
  // The counts for all polygons come first and the points follow in one run from word 1 +
  // polygons. Each count is stored and added to the total in the same step.
  for (uint16_t i = 0; i < polygons; ++i) total += counts[i] = r.u16(1 + i);
  p.canvas.polyPolygon(readPoints(r, 1 + polygons, total), counts);
}

void playSelectObject(Player& p, const Record& r) {
  const Object& o = p.object(r.u16(0));
  // selectInto gets the object first; a region that it reports as not selected becomes the clip,
  // replacing the old one.
  if (!selectInto(p.dc(), o) && o.kind == Object::Kind::kRegion)
    p.canvas.selectClipRects(o.region, kRgnCopy, false);
}

// The slot is reset, not erased, because removing it would renumber the objects after it. create()
// can then fill it again.
void playDeleteObject(Player& p, const Record& r) { p.object(r.u16(0)) = Object{}; }

void playSelectClipRegion(Player& p, const Record& r) {
  const Object& o = p.object(r.u16(0));
  // An object of another kind removes the clip, but its index must still lie inside the table.
  if (o.kind == Object::Kind::kRegion)
    p.canvas.selectClipRects(o.region, kRgnCopy, false);
  else
    p.canvas.resetClip();
}

// FILLREGION, PAINTREGION
void playFillRegion(Player& p, const Record& r) {
  const Object region = p.object(r.u16(0));
  Brush brush = p.dc().brush;
  // FILLREGION names its brush in word 1, and a slot without a brush makes the record do nothing.
  // PAINTREGION keeps the current brush taken above.
  if (r.function() == 0x0228) {
    const Object& b = p.object(r.u16(1));
    if (b.kind != Object::Kind::kBrush) return;
    brush = b.brush;
  }
  if (region.kind == Object::Kind::kRegion) p.canvas.fillRegion(region.region, brush);
}

void playCreatePenIndirect(Player& p, const Record& r) {
  Object o = makeObject(Object::Kind::kPen);
  o.pen.style = r.u16(0);
  o.pen.width = r.i16(1);
  // Word 2 is passed over; the width is taken from word 1 alone.
  o.pen.colour = colourRef(r.u32(3));
  p.create(std::move(o));
}

void playCreateBrushIndirect(Player& p, const Record& r) {
  Object o = makeObject(Object::Kind::kBrush);
  const uint16_t style = r.u16(0);
  const Colour colour = colourRef(r.u32(1));
  // Words 1 and 2 hold the colour, so the last field is in word 3.
  o.brush = logBrush(style, colour, r.u16(3));
  p.create(std::move(o));
}

void playCreateFontIndirect(Player& p, const Record& r) {
  Object o = makeObject(Object::Kind::kFont);
  o.font = readFont(r);
  p.create(std::move(o));
}

void playDibCreatePatternBrush(Player& p, const Record& r) {
  Object o = makeObject(Object::Kind::kBrush);
  // Starts as a null brush, so that a bitmap which cannot be read still takes its slot and later
  // indexes stay right.
  o.brush.kind = Brush::Kind::kNull;
  Dib d;
  if (readDib(r.from(4), r.u16(1), p.canvas, d)) {
    o.brush.kind = Brush::Kind::kPattern;
    o.brush.pattern = std::make_shared<const Bitmap>(std::move(d.bitmap));
  }
  p.create(std::move(o));
}

void playCreateRegion(Player& p, const Record& r) {
  Object o = makeObject(Object::Kind::kRegion);
  o.region = readRegion(r);
  // Large regions count against the canvas's work budget by their number of rectangles.
  p.canvas.charge(o.region.size());
  p.create(std::move(o));
}

// Palettes are not used for drawing, but the object must occupy a slot or later indexes would be
// off by one.
void playCreatePalette(Player& p, const Record&) { p.create(makeObject(Object::Kind::kOther)); }

// A device bitmap, not drawn.
void playCreatePatternBrush(Player& p, const Record&) {
  // Created even though it paints nothing, to keep the slot numbering.
  Object o = makeObject(Object::Kind::kBrush);
  o.brush.kind = Brush::Kind::kNull;
  p.create(std::move(o));
}

// DIBBITBLT, DIBSTRETCHBLT. The record size is (function >> 8) + 3 words when it holds no
// bitmap and fills with the brush instead.
void playDibBlt(Player& p, const Record& r) {
  const bool stretch = r.function() == 0x0B41;
  // For 0x0940 that is 9 + 3 = 12 words, or 9 without the record header; for 0x0B41 it is 11 + 3 =
  // 14, or 11 without it.
  const bool bitmap = r.words() != (stretch ? 11u : 9u);
  size_t at = bitmap ? 2 : 3;  // past the raster operation, and a reserved word without a bitmap
  double srcW = 0, srcH = 0;
  if (stretch) srcH = r.i16(at), srcW = r.i16(at + 1), at += 2;
  const double ySrc = r.i16(at), xSrc = r.i16(at + 1);
  // In the 9-word form this reads height, width, y and x from words 5 to 8; with a bitmap they are
  // in words 4 to 7. The source position matters only when there is a bitmap.
  const double h = r.i16(at + 2), w = r.i16(at + 3), y = r.i16(at + 4), x = r.i16(at + 5);
  // The unstretched record has no source size of its own, so it copies at the destination's size.
  if (!stretch) srcW = w, srcH = h;
  const Rect dest{x, y, x + w, y + h};
  if (bitmap)
    p.blit(r.from(stretch ? 20 : 16), 0, xSrc, ySrc, srcW, srcH, dest, r.u32(0));
  else
    p.canvas.patBlt(dest, r.u32(0));
}

void playStretchDib(Player& p, const Record& r) {
  // Words 0 and 1 are the raster operation and word 2 the colour usage, so the source starts at
  // word 3, the destination at word 7 and the bitmap at word 11, byte 22.
  const double srcH = r.i16(3), srcW = r.i16(4), ySrc = r.i16(5), xSrc = r.i16(6);
  const double h = r.i16(7), w = r.i16(8), y = r.i16(9), x = r.i16(10);
  p.blit(r.from(22), r.u16(2), xSrc, ySrc, srcW, srcH, {x, y, x + w, y + h}, r.u32(0));
}

void playSetDibToDev(Player& p, const Record& r) {
  const double ySrc = r.i16(3), xSrc = r.i16(4), h = r.i16(5), w = r.i16(6);
  const double y = r.i16(7), x = r.i16(8);
  // One size serves for source and destination, as this record does not stretch. It carries no
  // raster operation either, so a fixed one is passed.
  p.blit(r.from(18), r.u16(0), xSrc, ySrc, w, h, {x, y, x + w, y + h}, 0x00CC0020);
}

// BITBLT and STRETCHBLT with device bitmaps: only their brush form.
void playDeviceBlt(Player& p, const Record& r) {
  const bool bitBlt = r.function() == 0x0922;
  const size_t words = bitBlt ? 9 : 11;
  // A different length means that a bitmap is attached, and the record is then skipped.
  if (r.words() != words) return;
  const size_t o = bitBlt ? 5 : 7;
  const double h = r.i16(o), w = r.i16(o + 1), y = r.i16(o + 2), x = r.i16(o + 3);
  p.canvas.patBlt({x, y, x + w, y + h}, r.u32(0));
}

using HandlerEntry = RecordHandler<Player, Record>;

// To support another record, add its full function number here. Its low byte must be free, which
// kHandlers checks while compiling.
constexpr HandlerEntry kHandlerEntries[] = {
    {0x0201, playSetBkColor},             // SETBKCOLOR
    {0x0102, playSetBkMode},              // SETBKMODE
    {0x0103, playSetMapMode},             // SETMAPMODE
    {0x0104, playSetRop2},                // SETROP2
    {0x0106, playSetPolyFillMode},        // SETPOLYFILLMODE
    {0x0209, playSetTextColor},           // SETTEXTCOLOR
    {0x012E, playSetTextAlign},           // SETTEXTALIGN
    {0x020B, playSetWindowOrg},           // SETWINDOWORG
    {0x020C, playSetWindowExt},           // SETWINDOWEXT
    {0x020D, playSetViewportOrg},         // SETVIEWPORTORG
    {0x020E, playSetViewportExt},         // SETVIEWPORTEXT
    {0x020F, playOffsetWindowOrg},        // OFFSETWINDOWORG
    {0x0211, playOffsetViewportOrg},      // OFFSETVIEWPORTORG
    {0x0410, playScaleExt},               // SCALEWINDOWEXT
    {0x0412, playScaleExt},               // SCALEVIEWPORTEXT
    {0x0213, playLineTo},                 // LINETO
    {0x0214, playMoveTo},                 // MOVETO
    {0x0415, playExcludeClipRect},        // EXCLUDECLIPRECT
    {0x0416, playIntersectClipRect},      // INTERSECTCLIPRECT
    {0x0220, playOffsetClipRgn},          // OFFSETCLIPRGN
    {0x0817, playArc},                    // ARC
    {0x081A, playArc},                    // PIE
    {0x0830, playArc},                    // CHORD
    {0x0418, playEllipse},                // ELLIPSE
    {0x041B, playRectangle},              // RECTANGLE
    {0x061C, playRoundRect},              // ROUNDRECT
    {0x061D, playPatBlt},                 // PATBLT
    {0x001E, playSaveDc},                 // SAVEDC
    {0x0127, playRestoreDc},              // RESTOREDC
    {0x041F, playSetPixel},               // SETPIXEL
    {0x0521, playTextOut},                // TEXTOUT
    {0x0A32, playExtTextOut},             // EXTTEXTOUT
    {0x0324, playPoly},                   // POLYGON
    {0x0325, playPoly},                   // POLYLINE
    {0x0538, playPolyPolygon},            // POLYPOLYGON
    {0x012D, playSelectObject},           // SELECTOBJECT
    {0x01F0, playDeleteObject},           // DELETEOBJECT
    {0x012C, playSelectClipRegion},       // SELECTCLIPREGION
    {0x0228, playFillRegion},             // FILLREGION
    {0x012B, playFillRegion},             // PAINTREGION
    {0x02FA, playCreatePenIndirect},      // CREATEPENINDIRECT
    {0x02FC, playCreateBrushIndirect},    // CREATEBRUSHINDIRECT
    {0x02FB, playCreateFontIndirect},     // CREATEFONTINDIRECT
    {0x0142, playDibCreatePatternBrush},  // DIBCREATEPATTERNBRUSH
    {0x06FF, playCreateRegion},           // CREATEREGION
    {0x00F7, playCreatePalette},          // CREATEPALETTE
    {0x01F9, playCreatePatternBrush},     // CREATEPATTERNBRUSH
    {0x0940, playDibBlt},                 // DIBBITBLT
    {0x0B41, playDibBlt},                 // DIBSTRETCHBLT
    {0x0F43, playStretchDib},             // STRETCHDIB
    {0x0D33, playSetDibToDev},            // SETDIBTODEV
    {0x0922, playDeviceBlt},              // BITBLT
    {0x0B23, playDeviceBlt},              // STRETCHBLT
};

// The handlers by the function's low byte, which tells the records apart; the entry keeps
// the whole function so that an unknown one with the same low byte is still passed over.
constexpr auto kHandlers = [] {
  std::array<HandlerEntry, 256> table{};
  for (const HandlerEntry& e : kHandlerEntries) {
    // Reaching a throw during constant evaluation is a compile error, so a clash in the table
    // stops the build. Unused entries keep a null play.
    if (table[e.type & 0xFF].play) throw "two records share a low byte";
    table[e.type & 0xFF] = e;
  }
  return table;
}();

Bitmap Player::play(std::span<const uint8_t> data) {
  forEachRecord(data, layout_.records, [&](const Record& r) {
    // Charged for records without a handler too, so a long run of ignored ones also uses up the
    // budget.
    canvas.charge(1);
    const HandlerEntry& e = kHandlers[r.function() & 0xFF];
    // Function 0x0940 looks in entry 0x40. The null test covers empty entries, and the full
    // comparison rejects, say, 0x0140, which lands on the same entry.
    if (e.play && e.type == r.function()) e.play(*this, r);
    return true;
  });
  return canvas.finish();
}

// Parses the file anew, since nothing is kept from readSize; the options play no part in the
// layout.
Bitmap decode(const ImageSource& src, const DecodeOptions& options) {
  return playMetafile<Player>(parse(src.data), src.data, options);
}

constexpr Codec kWmf{"WMF", sniff, readSize, decode};

}  // namespace

const Codec* wmfCodec() { return &kWmf; }

}  // namespace scenerist::imaging::codecs
