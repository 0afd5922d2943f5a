// Enhanced metafiles: 32-bit GDI records played onto the shared canvas, the picture frame
// scaled to 96 pixels per inch. A dual EMF+ file is drawn from its EMF records.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/MetafileCanvas.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

using namespace metafile;

// Read as a little-endian number, so in the file the bytes run 20 45 4D 46, a space and then EMF.
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kEmfPlus = 0x2B464D45;    // "EMF+"
constexpr uint32_t kSrcCopy = 0x00CC0020;

// Being noreturn, it can end a failed check anywhere, and the code after that check can rely on
// the condition.
[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged EMF file: " + what); }

// The signature sits at bytes 40 to 43, which is why 44 bytes are the least that can be judged.
// The leading 1 is the type number of the header record.
bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 44 && le32(head.data()) == 1 && le32(head.data() + 40) == kSignature;
}

// One record: its type, and its bytes with bounds-checked reads at byte offsets from the
// record's start.
class Record {
 public:
  // The bytes are borrowed, not copied, so a Record must not outlive the file data it points into.
  Record(uint32_t type, const uint8_t* p, size_t size) : type_(type), p_(p), size_(size) {}
  uint32_t type() const { return type_; }
  size_t size() const { return size_; }
  uint32_t u32(size_t at) const {
    check(at, 4);
    return le32(p_ + at);
  }
  int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
  // The bits are copied rather than converted, so a NaN or an infinity in the file comes out as
  // such; callers that can't take one must test for it.
  double f32(size_t at) const {
    const uint32_t bits = u32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  Point point(size_t at) const { return {double(i32(at)), double(i32(at + 4))}; }
  Rect rect(size_t at) const {
    return {double(i32(at)), double(i32(at + 4)), double(i32(at + 8)), double(i32(at + 12))};
  }
  std::span<const uint8_t> bytes(uint64_t at, uint64_t count) const {
    check(at, count);
    return {p_ + at, static_cast<size_t>(count)};
  }
  // Comparing count with size_ - at, after at is known to be in range, avoids a sum that could
  // wrap. In a 20-byte record, 4 bytes at 16 pass and 5 bytes fail; zero bytes at 20 pass.
  void check(uint64_t at, uint64_t count) const {
    if (at > size_ || count > size_ - at) damaged("a record is shorter than its contents");
  }

 private:
  uint32_t type_;
  const uint8_t* p_;
  size_t size_;
};

// What parse takes from the header: where the first record after it begins, the object table's
// size, the picture's size in pixels, and the matrix from device pixels to picture pixels. The
// densities are those of the reference device and stay at 96 per inch when the header gives no
// usable ones.
struct Layout {
  size_t records = 0;
  uint32_t handles = 0;
  uint32_t width = 0, height = 0;
  Matrix frame;
  double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;
};

Layout parse(std::span<const uint8_t> data) {
  // Data that carries the signature but ends before the smallest header is reported as cut short;
  // anything else that fails is reported as another format.
  if (data.size() < 88 && sniff(data)) throwTruncated();
  if (data.size() < 88 || !sniff(data)) throw ImageError("Not an EMF file");
  // The record spans the whole file, so header reads are checked against the file's end, and type
  // 0 is only a filler that nothing here reads.
  const Record h(0, data.data(), data.size());
  const uint32_t headerSize = h.u32(4);
  // The upper limit matters later too: play starts at this offset and subtracts it from the data's
  // size, which would wrap if the header could run past the end.
  if (headerSize < 88 || headerSize > data.size())
    damaged("the header's size is " + std::to_string(headerSize) + " bytes");
  Layout l;
  l.records = headerSize;
  // The handle count is only the low 16 bits of this word.
  l.handles = h.u32(56) & 0xFFFF;
  const Rect bounds = h.rect(8), frame = h.rect(24);
  const double devW = h.i32(72), devH = h.i32(76);
  double mmW = h.i32(80), mmH = h.i32(84);
  // A longer header repeats the device's size in micrometres, which is finer than whole
  // millimetres and so is preferred when both values are positive.
  if (headerSize >= 108 && h.i32(100) > 0 && h.i32(104) > 0)
    mmW = h.i32(100) / 1000.0, mmH = h.i32(104) / 1000.0;
  // All four must be positive, or the 96 per inch defaults stay. A device 1920 pixels and 508 mm
  // wide gives about 3.78 pixels per millimetre.
  if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) l.pxPerMmX = devW / mmW, l.pxPerMmY = devH / mmH;

  // The frame, in hundredths of a millimetre, gives the picture's size; the bounds, in
  // device pixels, stand in when it is empty.
  const double fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  // A frame width of 5080 is two inches and gives 192 pixels. An inverted or very small frame
  // rounds to less than 1 and takes the bounds branch below.
  const double w = std::round(fw / 2540 * 96), h96 = std::round(fh / 2540 * 96);
  if (w >= 1 && h96 >= 1) {
    checkCanvasSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h96));
    l.width = static_cast<uint32_t>(w), l.height = static_cast<uint32_t>(h96);
    // Frame edges become device pixels first. The scale then stretches the frame to the rounded
    // size exactly, and the offset moves its top left corner to 0, 0. At 192 device pixels per
    // inch, a one-inch frame covers 192 device pixels but 96 picture pixels, so sx is 0.5.
    const double left = frame.left / 100 * l.pxPerMmX, top = frame.top / 100 * l.pxPerMmY;
    const double sx = w / (fw / 100 * l.pxPerMmX), sy = h96 / (fh / 100 * l.pxPerMmY);
    l.frame = {sx, 0, 0, sy, -left * sx, -top * sy};
  } else {
    // The bounds include their last pixel, hence the 1: left 0 and right 99 make 100 pixels. The
    // subtraction is done in double, so extreme 32-bit edges can't overflow.
    const double bw = bounds.right - bounds.left + 1, bh = bounds.bottom - bounds.top + 1;
    if (!(bw >= 1 && bh >= 1)) damaged("the picture has no size");
    checkCanvasSize(static_cast<uint64_t>(bw), static_cast<uint64_t>(bh));
    l.width = static_cast<uint32_t>(bw), l.height = static_cast<uint32_t>(bh);
    l.frame = {1, 0, 0, 1, -bounds.left, -bounds.top};
  }
  return l;
}

// Only the header is examined, so a file with damaged records can still report its size.
ImageSize readSize(const ImageSource& src) {
  const Layout l = parse(src.data);
  return {l.width, l.height};
}

// Numbers other than 6 and 8 get the pen as constructed; select relies on this for 7.
Pen stockPen(uint32_t i) {
  Pen p;
  if (i == 6) p.colour = {255, 255, 255};
  if (i == 8) p.style = kPsNull;
  return p;
}

// Numbers 0 to 4 step down from white to black through kGrey, 5 paints nothing, and other numbers
// would leave the brush as constructed.
Brush stockBrush(uint32_t i) {
  static constexpr uint8_t kGrey[5] = {255, 192, 128, 64, 0};
  Brush b;
  if (i <= 4) b.colour = {kGrey[i], kGrey[i], kGrey[i]};
  if (i == 5) b.kind = Brush::Kind::kNull;
  return b;
}

// The playing state the record handlers share: the canvas and the object table.
class Player {
 public:
  Player(const Layout& l, const CanvasSize& size)
      : canvas(size.width, size.height, workBudget(size.width, size.height)), layout_(l) {
    // There is at least one slot even if the header counts none, because number 0 belongs to the
    // metafile itself. The table is never resized afterwards, so the references handed out by
    // object and slot stay valid while a handler fills them.
    objects_.resize(std::max<uint32_t>(l.handles, 1));
    canvas.setFrame(compose(l.frame, size.scale), l.pxPerMmX, l.pxPerMmY);
  }

  Bitmap play(std::span<const uint8_t> data);

  DeviceState& dc() { return canvas.dc(); }

  // Indexes come straight from records, so handlers reach the table through this check and never
  // directly.
  Object& object(uint32_t index) {
    if (index >= objects_.size())
      damaged("a record uses object " + std::to_string(index) + " of " +
              std::to_string(objects_.size()));
    return objects_[index];
  }
  // The slot a create record fills.
  Object& slot(uint32_t index) {
    if (index == 0) damaged("a record makes object 0, which is the metafile's own");
    return object(index);
  }

  // The top bit tells a stock object from a table slot: 0x80000005 selects stock object 5, the
  // null brush, while 5 selects slot 5.
  void select(uint32_t index) {
    DeviceState& dc = canvas.dc();
    if (index & 0x80000000u) {  // stock objects
      const uint32_t i = index & 0x7FFFFFFF;
      // Brushes are 0 to 5 and 18, pens 6 to 8 and 19, fonts 10 to 17 except 15, which is a
      // palette. The DC brush 18 is treated as the white brush and the DC pen 19 as pen 7; all
      // stock fonts become the default font. Other numbers change nothing.
      if (i <= 5 || i == 18)
        dc.brush = stockBrush(i == 18 ? 0 : i);
      else if (i <= 8 || i == 19)
        dc.pen = stockPen(i == 19 ? 7 : i);
      else if (i >= 10 && i <= 17 && i != 15)
        dc.font = Font{};
      return;
    }
    selectInto(dc, object(index));
  }

  std::vector<Rect> regionRects(const Record& r, size_t at, uint32_t bytes) {
    r.check(at, bytes);
    // This test must come before the subtraction two lines down, which is unsigned and would wrap
    // for fewer than 32 bytes.
    if (bytes < 32) damaged("a region is shorter than its header");
    const uint32_t count = r.u32(at + 8);
    // The count is proved against the data before the vector is allocated, so a false count can't
    // ask for huge memory. With 80 bytes, 48 remain after the header, room for three rectangles.
    if (uint64_t{count} * 16 > bytes - 32) damaged("a region holds more rectangles than its data");
    std::vector<Rect> rects(count);
    for (uint32_t i = 0; i < count; ++i) rects[i] = r.rect(at + 32 + 16 * size_t{i});
    canvas.charge(count);
    return rects;
  }

  // The bitmap of a blit or brush record: its info header and its bits, held apart.
  bool readBitmap(const Record& r, size_t fields, uint32_t usage, Dib& out) {
    // fields is the position of four numbers: offset and size of the info header, then offset and
    // size of the bits. Both offsets count from the start of the record.
    const uint32_t offBmi = r.u32(fields), cbBmi = r.u32(fields + 4);
    const uint32_t offBits = r.u32(fields + 8), cbBits = r.u32(fields + 12);
    // False here means the record has no bitmap, but readDib can also return false; blit tells the
    // two apart by looking at the size again.
    if (cbBmi == 0) return false;
    const auto bmi = r.bytes(offBmi, cbBmi);
    const auto bits = r.bytes(offBits, cbBits);
    // The two parts may lie apart in the record, and readDib takes them as one run of bytes, so
    // they are joined in a copy.
    std::vector<uint8_t> dib(bmi.begin(), bmi.end());
    dib.insert(dib.end(), bits.begin(), bits.end());
    return readDib(dib, usage, canvas, out);
  }

  void blit(const Record& r, size_t fields, uint32_t usage, double xSrc, double ySrc, double srcW,
            double srcH, const Rect& dest, uint32_t rop, bool fromBottom) {
    Dib d;
    if (!readBitmap(r, fields, usage, d)) {
      // Only a record without a bitmap becomes a pattern fill of dest. One whose bitmap could not
      // be read draws nothing.
      if (r.u32(fields + 4) == 0) canvas.patBlt(dest, rop);
      return;
    }
    // These records measure ySrc from the bottom row of a bottom-up bitmap, while the source
    // rectangle is taken from the top. With height 100, ySrc 10 and srcH 20, the source starts at
    // row 70.
    if (fromBottom && d.bottomUp) ySrc = d.bitmap.height() - ySrc - srcH;
    canvas.drawBitmap(d.bitmap, {xSrc, ySrc, xSrc + srcW, ySrc + srcH}, dest, rop);
  }

  MetafileCanvas canvas;

 private:
  Layout layout_;
  std::vector<Object> objects_;
};

// Points of the polyline family: 32-bit at `at`, or 16-bit.
std::vector<Point> readPoints(const Record& r, size_t at, uint64_t count, bool small) {
  const size_t each = small ? 4 : 8;
  // Checked before the vector is made, so the count can't claim more points than the record holds.
  // The product is 64 bits wide and can't wrap for a 32-bit count.
  r.check(at, count * each);
  std::vector<Point> pts(static_cast<size_t>(count));
  for (size_t i = 0; i < pts.size(); ++i, at += each) {
    if (small) {
      const uint32_t v = r.u32(at);
      // The low half is x and the high half y, each with its own sign: 0xFFFE0003 is the point 3,
      // -2.
      pts[i] = {double(int16_t(v)), double(int16_t(v >> 16))};
    } else {
      pts[i] = r.point(at);
    }
  }
  return pts;
}

// The record handlers, one for each record type drawn (or a family of them); a type
// without one (palettes, colour adjustment, flood fills and the like) draws nothing.
using Handler = void (*)(Player&, const Record&);

// POLYBEZIER .. POLYLINETO, and their 16-bit forms.
void playPoly(Player& p, const Record& r) {
  const bool small = r.type() >= 85;
  // Types 85 to 89 are brought down to 2 to 6, so one set of tests serves both forms; 87 becomes
  // 4, a polyline. The points start at 28, after the bounds and the count.
  const uint32_t kind = small ? r.type() - 83 : r.type();
  const auto pts = readPoints(r, 28, r.u32(24), small);
  if (kind == 2) p.canvas.polyBezier(pts, false);
  if (kind == 3) {
    // A single polygon is passed as a poly-polygon with one count that covers all its points.
    const uint32_t n = static_cast<uint32_t>(pts.size());
    p.canvas.polyPolygon(pts, std::span(&n, 1));
  }
  if (kind == 4) p.canvas.polyline(pts);
  if (kind == 5) p.canvas.polyBezier(pts, true);
  if (kind == 6) p.canvas.polylineTo(pts);
}

// POLYPOLYLINE, POLYPOLYGON, and their 16-bit forms.
void playPolyPoly(Player& p, const Record& r) {
  const bool small = r.type() >= 90;
  const uint32_t polys = r.u32(24), total = r.u32(28);
  r.check(32, uint64_t{polys} * 4);
  std::vector<uint32_t> counts(polys);
  uint64_t sum = 0;
  // The sum is 64 bits wide, because 32-bit counts added in 32 bits could wrap and slip past the
  // test against total. A sum below total is accepted.
  for (uint32_t i = 0; i < polys; ++i) sum += counts[i] = r.u32(32 + 4 * size_t{i});
  if (sum > total) damaged("a poly-polygon's counts exceed its points");
  const auto pts = readPoints(r, 32 + 4 * size_t{polys}, total, small);
  if (r.type() == 7 || r.type() == 90)
    p.canvas.polyPolyline(pts, counts);
  else
    p.canvas.polyPolygon(pts, counts);
}

// One type byte for each point follows the point array directly. Three 16-bit points fill bytes 28
// to 39, so their types start at 40.
void playPolyDraw(Player& p, const Record& r) {
  const uint32_t n = r.u32(24);
  const bool small = r.type() == 92;
  const auto pts = readPoints(r, 28, n, small);
  const auto types = r.bytes(28 + uint64_t{n} * (small ? 4 : 8), n);
  p.canvas.polyDraw(pts, types);
}

void playSetWindowExt(Player& p, const Record& r) { p.dc().windowExt = r.point(8); }
void playSetWindowOrg(Player& p, const Record& r) { p.dc().windowOrg = r.point(8); }
void playSetViewportExt(Player& p, const Record& r) { p.dc().viewportExt = r.point(8); }
void playSetViewportOrg(Player& p, const Record& r) { p.dc().viewportOrg = r.point(8); }

void playSetMapMode(Player& p, const Record& r) {
  const uint32_t mode = r.u32(8);
  // A mode outside the known range leaves the current one in force.
  if (mode >= kMmText && mode <= kMmAnisotropic) p.dc().mapMode = static_cast<int>(mode);
}

// As with the fill mode and arc direction below, only the value 2 turns the setting on; any other
// value turns it off.
void playSetBkMode(Player& p, const Record& r) { p.dc().opaqueBackground = r.u32(8) == 2; }
void playSetPolyFillMode(Player& p, const Record& r) { p.dc().winding = r.u32(8) == 2; }
void playSetRop2(Player& p, const Record& r) { p.dc().rop2 = static_cast<int>(r.u32(8) & 0xFF); }
void playSetTextAlign(Player& p, const Record& r) { p.dc().textAlign = r.u32(8); }
void playSetTextColor(Player& p, const Record& r) { p.dc().text = colourRef(r.u32(8)); }
void playSetBkColor(Player& p, const Record& r) { p.dc().background = colourRef(r.u32(8)); }
void playSetArcDirection(Player& p, const Record& r) { p.dc().clockwise = r.u32(8) == 2; }

void playSetMiterLimit(Player& p, const Record& r) {
  DeviceState& dc = p.dc();
  // Size tells the two forms apart: an integer 10 is kept as it is, while the float 10.0 has the
  // bits 0x41200000, far above 1000, and is read again as a float. Infinities and NaNs end up as
  // 10.
  const uint32_t v = r.u32(8);
  // Some writers store the limit as a float.
  dc.miterLimit = v <= 1000 ? v : r.f32(8);
  if (!std::isfinite(dc.miterLimit)) dc.miterLimit = 10;
}

// SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX
void playScaleExt(Player& p, const Record& r) {
  DeviceState& dc = p.dc();
  Point& ext = r.type() == 31 ? dc.viewportExt : dc.windowExt;
  const double xNum = r.i32(8), xDenom = r.i32(12), yNum = r.i32(16), yDenom = r.i32(20);
  // A zero in either denominator leaves both extents alone. An extent of 200 scaled by 3 over 4
  // becomes 150.
  if (xDenom != 0 && yDenom != 0) ext = {ext.x * xNum / xDenom, ext.y * yNum / yDenom};
}

// SETWORLDTRANSFORM, MODIFYWORLDTRANSFORM
void playWorldTransform(Player& p, const Record& r) {
  DeviceState& dc = p.dc();
  const Matrix x{r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28)};
  // The set record has no mode field, so it is treated as mode 4, plain replacement; reading
  // offset 32 there could run past its end.
  const uint32_t mode = r.type() == 35 ? 4 : r.u32(32);
  Matrix next = dc.world;
  if (mode == 1)
    next = Matrix{};
  else if (mode == 2)
    next = compose(x, dc.world);
  else if (mode == 3)
    next = compose(dc.world, x);
  else if (mode == 4)
    next = x;
  // An unusable result, or an unknown mode, leaves the previous world transform in place.
  if (next.usable()) dc.world = next;
}

void playSetPixel(Player& p, const Record& r) {
  p.canvas.setPixel(r.point(8), colourRef(r.u32(16)));
}
void playOffsetClipRgn(Player& p, const Record& r) { p.canvas.offsetClip(r.point(8)); }
void playMoveTo(Player& p, const Record& r) { p.canvas.moveTo(r.point(8)); }
void playLineTo(Player& p, const Record& r) { p.canvas.lineTo(r.point(8)); }
void playExcludeClipRect(Player& p, const Record& r) { p.canvas.excludeClipRect(r.rect(8)); }
void playIntersectClipRect(Player& p, const Record& r) { p.canvas.intersectClipRect(r.rect(8)); }
void playSaveDc(Player& p, const Record&) { p.canvas.save(); }
void playRestoreDc(Player& p, const Record& r) { p.canvas.restore(r.i32(8)); }

void playSelectObject(Player& p, const Record& r) { p.select(r.u32(8)); }

void playDeleteObject(Player& p, const Record& r) {
  const uint32_t index = r.u32(8);
  // Deleting a stock object does nothing. Otherwise the slot is emptied but the table keeps its
  // length, so a later create record can fill the same number.
  if (!(index & 0x80000000u)) p.object(index) = Object{};
}

void playCreatePen(Player& p, const Record& r) {
  Object& o = p.slot(r.u32(8));
  o = makeObject(Object::Kind::kPen);
  o.pen.style = r.u32(12);
  // The width is stored as a point of which only x counts, so the colour follows at 24 rather than
  // 20.
  o.pen.width = r.i32(16);
  o.pen.colour = colourRef(r.u32(24));
}

void playCreateBrushIndirect(Player& p, const Record& r) {
  Object& o = p.slot(r.u32(8));
  o = makeObject(Object::Kind::kBrush);
  const uint32_t style = r.u32(12);
  const Colour colour = colourRef(r.u32(16));
  o.brush = logBrush(style, colour, r.u32(20));
}

void playExtCreatePen(Player& p, const Record& r) {
  Object& o = p.slot(r.u32(8));
  o = makeObject(Object::Kind::kPen);
  const uint32_t style = r.u32(28);
  o.pen.style = style & 0xFFFF;
  // Bit 0x10000 marks a geometric pen; the low 16 bits hold the style proper.
  o.pen.cosmetic = !(style & 0x10000);
  o.pen.width = r.u32(32);
  if (r.u32(36) == 1) o.pen.style = kPsNull;  // BS_NULL
  o.pen.colour = colourRef(r.u32(40));
  const uint32_t entries = r.u32(48);
  r.check(52, uint64_t{entries} * 4);
  // Dash lengths are kept as multiples of the pen width: an entry of 12 with width 4 is stored as
  // 3. A zero width divides by 1 instead.
  const double unit = o.pen.width > 0 ? o.pen.width : 1;
  // At most 16 entries are used, though the check above requires the record to hold all that it
  // announces.
  for (uint32_t i = 0; i < entries && i < 16; ++i)
    o.pen.dashes.push_back(r.u32(52 + 4 * size_t{i}) / unit);
}

void playExtCreateFontIndirectW(Player& p, const Record& r) {
  Object& o = p.slot(r.u32(8));
  o = makeObject(Object::Kind::kFont);
  Font& f = o.font;
  f.height = r.i32(12);
  f.escapement = r.i32(20);
  f.weight = r.i32(28);
  const auto flags = r.bytes(32, 4);
  f.italic = flags[0], f.underline = flags[1], f.strikeout = flags[2], f.charset = flags[3];
  const size_t faceAt = 40;
  size_t n = 0;
  // The name ends at a zero unit, after 32 units, or where the record stops. The size is tested
  // before the bytes are read, so a name cut off by the record's end is shortened, not treated as
  // damage.
  while (n < 32 && faceAt + 2 * n + 2 <= r.size() &&
         (r.bytes(faceAt + 2 * n, 2)[0] | r.bytes(faceAt + 2 * n, 2)[1]))
    ++n;
  f.face = utf16ToUtf8(r.bytes(faceAt, 2 * n));
}

// CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT
void playCreatePatternBrush(Player& p, const Record& r) {
  Object& o = p.slot(r.u32(8));
  Object made = makeObject(Object::Kind::kBrush);
  // The brush starts as null and becomes a pattern only once the bitmap is read, so a missing or
  // unreadable bitmap leaves a valid brush that paints nothing.
  made.brush.kind = Brush::Kind::kNull;
  Dib d;
  if (p.readBitmap(r, 16, r.u32(12), d)) {
    made.brush.kind = Brush::Kind::kPattern;
    made.brush.mono = r.type() == 93;
    // The pixels are held through a shared pointer to const, so copies of the brush share one
    // bitmap.
    made.brush.pattern = std::make_shared<const imaging::Bitmap>(std::move(d.bitmap));
  }
  o = std::move(made);
}

void playAngleArc(Player& p, const Record& r) {
  p.canvas.angleArc(r.point(8), r.u32(16), r.f32(20), r.f32(24));
}
void playEllipse(Player& p, const Record& r) { p.canvas.ellipse(r.rect(8)); }
void playRectangle(Player& p, const Record& r) { p.canvas.rectangle(r.rect(8)); }
void playRoundRect(Player& p, const Record& r) {
  p.canvas.roundRect(r.rect(8), r.i32(24), r.i32(28));
}

// ARC, CHORD, PIE, ARCTO
void playArc(Player& p, const Record& r) {
  // Only types 45, 46, 47 and 55 are routed here, so the last branch means ARCTO.
  const auto kind = r.type() == 45   ? MetafileCanvas::ArcKind::kArc
                    : r.type() == 46 ? MetafileCanvas::ArcKind::kChord
                    : r.type() == 47 ? MetafileCanvas::ArcKind::kPie
                                     : MetafileCanvas::ArcKind::kArcTo;
  p.canvas.arc(r.rect(8), r.point(24), r.point(32), kind);
}

void playBeginPath(Player& p, const Record&) { p.canvas.beginPath(); }
void playEndPath(Player& p, const Record&) { p.canvas.endPath(); }
void playCloseFigure(Player& p, const Record&) { p.canvas.closeFigure(); }
void playFillPath(Player& p, const Record&) { p.canvas.fillPath(); }
void playStrokeAndFillPath(Player& p, const Record&) { p.canvas.strokeAndFillPath(); }
void playStrokePath(Player& p, const Record&) { p.canvas.strokePath(); }
void playAbortPath(Player& p, const Record&) { p.canvas.abortPath(); }
void playSelectClipPath(Player& p, const Record& r) {
  p.canvas.selectClipPath(static_cast<int>(r.u32(8)));
}

// An EMF+ header says whether EMF records follow.
void playGdiComment(Player&, const Record& r) {
  // The EMF+ mark is at 12, and at 16 comes the first EMF+ record's type, 0x4001 for a header,
  // with its flags in the upper half. Flag bit 0 marks a dual file, which is played on; when it is
  // clear the file is refused. The size test comes first, so shorter comments are passed over
  // instead of counting as damage.
  if (r.size() >= 20 && r.u32(12) == kEmfPlus && (r.u32(16) & 0xFFFF) == 0x4001 &&
      !(r.u32(16) >> 16 & 1))
    throwUnsupported("EMF file: it draws with EMF+ records only");
}

void playFillRgn(Player& p, const Record& r) {
  const Object& b = p.object(r.u32(28));
  // The region is read before the object's kind is tested, so a malformed one is reported even
  // when the object isn't a brush and nothing is filled.
  const auto rects = p.regionRects(r, 32, r.u32(24));
  if (b.kind == Object::Kind::kBrush) p.canvas.fillRegion(rects, b.brush);
}

void playPaintRgn(Player& p, const Record& r) {
  p.canvas.fillRegion(p.regionRects(r, 28, r.u32(24)), p.dc().brush);
}

void playExtSelectClipRgn(Player& p, const Record& r) {
  const uint32_t bytes = r.u32(8), mode = r.u32(12);
  // Without region data, copy mode removes the clip and the other modes leave it as it was.
  if (bytes == 0) {
    if (mode == kRgnCopy) p.canvas.resetClip();
    return;
  }
  p.canvas.selectClipRects(p.regionRects(r, 16, bytes), static_cast<int>(mode), true);
}

// BITBLT, STRETCHBLT
void playBitBlt(Player& p, const Record& r) {
  const double x = r.i32(24), y = r.i32(28), w = r.i32(32), h = r.i32(36);
  const uint32_t rop = r.u32(40);
  const double xSrc = r.i32(44), ySrc = r.i32(48);
  const bool stretch = r.type() == 77;
  // Only STRETCHBLT carries a source size. BITBLT copies at the destination's size, and offsets
  // 100 and 104 aren't read for it, since the record may end before them.
  const double srcW = stretch ? r.i32(100) : w, srcH = stretch ? r.i32(104) : h;
  p.blit(r, 84, r.u32(80), xSrc, ySrc, srcW, srcH, {x, y, x + w, y + h}, rop, false);
}

void playSetDiBitsToDevice(Player& p, const Record& r) {
  const double x = r.i32(24), y = r.i32(28), xSrc = r.i32(32), ySrc = r.i32(36);
  const double w = r.i32(40), h = r.i32(44);
  // This record has no raster operation and no separate source size, so it is a plain copy with w
  // and h serving both sides.
  p.blit(r, 48, r.u32(64), xSrc, ySrc, w, h, {x, y, x + w, y + h}, kSrcCopy, true);
}

void playStretchDiBits(Player& p, const Record& r) {
  const double x = r.i32(24), y = r.i32(28), xSrc = r.i32(32), ySrc = r.i32(36);
  const double srcW = r.i32(40), srcH = r.i32(44);
  const double w = r.i32(72), h = r.i32(76);
  // The bitmap fields and the usage sit where SETDIBITSTODEVICE has them, but here 68 holds the
  // raster operation and 72 the destination's size.
  p.blit(r, 48, r.u32(64), xSrc, ySrc, srcW, srcH, {x, y, x + w, y + h}, r.u32(68), true);
}

// EXTTEXTOUTA, EXTTEXTOUTW: the EMRTEXT structure follows the scales.
void playExtTextOut(Player& p, const Record& r) {
  constexpr size_t kEmrText = 36;
  const bool wide = r.type() == 84;
  const Point ref = r.point(kEmrText);
  const uint32_t chars = r.u32(kEmrText + 8), offString = r.u32(kEmrText + 12);
  const uint32_t options = r.u32(kEmrText + 16);
  const Rect rect = r.rect(kEmrText + 20);
  const uint32_t offDx = r.u32(kEmrText + 36);
  const auto bytes = r.bytes(offString, uint64_t{chars} * (wide ? 2 : 1));
  std::string text;
  // With glyph numbers the text stays empty, yet drawText is still called with the options and
  // rectangle.
  if (!(options & kEtoGlyphIndex))  // glyph numbers of a font we may not have
    text = wide ? utf16ToUtf8(bytes) : codePageToUtf8(bytes, p.dc().font.charset);
  std::vector<double> dx;
  const size_t step = options & 0x2000 ? 8 : 4;  // ETO_PDY: x and y advances
  // The advances are optional: if the array doesn't fit in the record, dx stays empty and the text
  // is still drawn. Dividing the remaining bytes avoids a product that could wrap. With 40 bytes
  // left and a step of 4, up to 10 characters have advances. In the paired form only x is taken.
  if (offDx && offDx <= r.size() && (r.size() - offDx) / step >= chars) {
    dx.resize(chars);
    for (uint32_t i = 0; i < chars; ++i) dx[i] = r.i32(offDx + step * i);
  }
  const bool hasRect = rect.right > rect.left && rect.bottom > rect.top;
  p.canvas.drawText(ref, text, dx, options, hasRect ? &rect : nullptr);
}

void playSmallTextOut(Player& p, const Record& r) {
  const Point ref = r.point(8);
  const uint32_t chars = r.u32(16), options = r.u32(20);
  // The text starts at 36, or at 52 when a 16-byte rectangle comes first. This record has no
  // advances, so an empty list is passed on.
  size_t at = 36;
  Rect rect;
  const bool hasRect = !(options & 0x100);  // ETO_NO_RECT
  if (hasRect) rect = r.rect(36), at = 52;
  const bool narrow = options & 0x200;  // ETO_SMALL_CHARS
  const auto bytes = r.bytes(at, uint64_t{chars} * (narrow ? 1 : 2));
  const std::string text = options & kEtoGlyphIndex ? std::string()
                           : narrow                 ? codePageToUtf8(bytes, p.dc().font.charset)
                                                    : utf16ToUtf8(bytes);
  p.canvas.drawText(ref, text, {}, options, hasRect ? &rect : nullptr);
}

// A new record type needs a line here, with a number below kRecordTypes. If a type were listed
// twice, the later line would win.
constexpr RecordHandler<Player, Record> kHandlerEntries[] = {
    {2, playPoly},                     // POLYBEZIER
    {3, playPoly},                     // POLYGON
    {4, playPoly},                     // POLYLINE
    {5, playPoly},                     // POLYBEZIERTO
    {6, playPoly},                     // POLYLINETO
    {7, playPolyPoly},                 // POLYPOLYLINE
    {8, playPolyPoly},                 // POLYPOLYGON
    {9, playSetWindowExt},             // SETWINDOWEXTEX
    {10, playSetWindowOrg},            // SETWINDOWORGEX
    {11, playSetViewportExt},          // SETVIEWPORTEXTEX
    {12, playSetViewportOrg},          // SETVIEWPORTORGEX
    {15, playSetPixel},                // SETPIXELV
    {17, playSetMapMode},              // SETMAPMODE
    {18, playSetBkMode},               // SETBKMODE
    {19, playSetPolyFillMode},         // SETPOLYFILLMODE
    {20, playSetRop2},                 // SETROP2
    {22, playSetTextAlign},            // SETTEXTALIGN
    {24, playSetTextColor},            // SETTEXTCOLOR
    {25, playSetBkColor},              // SETBKCOLOR
    {26, playOffsetClipRgn},           // OFFSETCLIPRGN
    {27, playMoveTo},                  // MOVETOEX
    {29, playExcludeClipRect},         // EXCLUDECLIPRECT
    {30, playIntersectClipRect},       // INTERSECTCLIPRECT
    {31, playScaleExt},                // SCALEVIEWPORTEXTEX
    {32, playScaleExt},                // SCALEWINDOWEXTEX
    {33, playSaveDc},                  // SAVEDC
    {34, playRestoreDc},               // RESTOREDC
    {35, playWorldTransform},          // SETWORLDTRANSFORM
    {36, playWorldTransform},          // MODIFYWORLDTRANSFORM
    {37, playSelectObject},            // SELECTOBJECT
    {38, playCreatePen},               // CREATEPEN
    {39, playCreateBrushIndirect},     // CREATEBRUSHINDIRECT
    {40, playDeleteObject},            // DELETEOBJECT
    {41, playAngleArc},                // ANGLEARC
    {42, playEllipse},                 // ELLIPSE
    {43, playRectangle},               // RECTANGLE
    {44, playRoundRect},               // ROUNDRECT
    {45, playArc},                     // ARC
    {46, playArc},                     // CHORD
    {47, playArc},                     // PIE
    {54, playLineTo},                  // LINETO
    {55, playArc},                     // ARCTO
    {56, playPolyDraw},                // POLYDRAW
    {57, playSetArcDirection},         // SETARCDIRECTION
    {58, playSetMiterLimit},           // SETMITERLIMIT
    {59, playBeginPath},               // BEGINPATH
    {60, playEndPath},                 // ENDPATH
    {61, playCloseFigure},             // CLOSEFIGURE
    {62, playFillPath},                // FILLPATH
    {63, playStrokeAndFillPath},       // STROKEANDFILLPATH
    {64, playStrokePath},              // STROKEPATH
    {67, playSelectClipPath},          // SELECTCLIPPATH
    {68, playAbortPath},               // ABORTPATH
    {70, playGdiComment},              // GDICOMMENT
    {71, playFillRgn},                 // FILLRGN
    {74, playPaintRgn},                // PAINTRGN
    {75, playExtSelectClipRgn},        // EXTSELECTCLIPRGN
    {76, playBitBlt},                  // BITBLT
    {77, playBitBlt},                  // STRETCHBLT
    {80, playSetDiBitsToDevice},       // SETDIBITSTODEVICE
    {81, playStretchDiBits},           // STRETCHDIBITS
    {82, playExtCreateFontIndirectW},  // EXTCREATEFONTINDIRECTW
    {83, playExtTextOut},              // EXTTEXTOUTA
    {84, playExtTextOut},              // EXTTEXTOUTW
    {85, playPoly},                    // POLYBEZIER16
    {86, playPoly},                    // POLYGON16
    {87, playPoly},                    // POLYLINE16
    {88, playPoly},                    // POLYBEZIERTO16
    {89, playPoly},                    // POLYLINETO16
    {90, playPolyPoly},                // POLYPOLYLINE16
    {91, playPolyPoly},                // POLYPOLYGON16
    {92, playPolyDraw},                // POLYDRAW16
    {93, playCreatePatternBrush},      // CREATEMONOBRUSH
    {94, playCreatePatternBrush},      // CREATEDIBPATTERNBRUSHPT
    {95, playExtCreatePen},            // EXTCREATEPEN
    {108, playSmallTextOut},           // SMALLTEXTOUT
};

// The handlers by record type, so each record costs one look-up.
constexpr size_t kRecordTypes = 128;
// Built at compile time. Types without an entry stay null, which play tests before calling.
constexpr auto kHandlers = [] {
  std::array<Handler, kRecordTypes> table{};
  for (const auto& e : kHandlerEntries) table[e.type] = e.play;
  return table;
}();

Bitmap Player::play(std::span<const uint8_t> data) {
  size_t at = layout_.records;
  // at never passes the end, since a record larger than the remaining data is refused, so the
  // subtraction can't wrap. A tail of fewer than 8 bytes ends the picture quietly, and an end
  // record isn't required.
  while (data.size() - at >= 8) {
    const uint8_t* p = data.data() + at;
    const uint32_t type = le32(p), size = le32(p + 4);
    // The size includes the 8 bytes of type and size. Without this test a size of 0 would keep the
    // loop on the same record for ever.
    if (size < 8) damaged("a record's size is " + std::to_string(size) + " bytes");
    if (size > data.size() - at) throwTruncated();
    if (type == 14) break;  // EMR_EOF
    // Charged for records without a handler too, so a long run of them also counts against the
    // work budget.
    canvas.charge(1);
    // The handler sees only its own record's bytes, so a read beyond them is reported as damage
    // instead of reaching the next record.
    if (type < kRecordTypes && kHandlers[type]) kHandlers[type](*this, Record(type, p, size));
    at += size;
  }
  return canvas.finish();
}

Bitmap decode(const ImageSource& src, const DecodeOptions& options) {
  // parse finishes before playing starts, so a bad header is reported before any record is
  // touched.
  return playMetafile<Player>(parse(src.data), src.data, options);
}

constexpr Codec kEmf{"EMF", sniff, readSize, decode};

}  // namespace

// The codec is a constant with static storage: the pointer stays valid for the whole run and must
// not be freed.
const Codec* emfCodec() { return &kEmf; }

}  // namespace scenerist::imaging::codecs
