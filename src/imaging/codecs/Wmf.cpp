// Windows metafiles, placeable and plain: 16-bit GDI records played onto the shared canvas.
// The picture is the placeable header's bounds at 96 pixels per inch, else the window extent.
#include <cmath>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/Gdi.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

using namespace gdi;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;

[[noreturn]] void Damaged(const std::string& what) { ThrowCorrupt("Damaged WMF file: " + what); }

bool HeaderAt(std::span<const uint8_t> data, size_t at) {
  if (data.size() < at + kHeaderSize) return false;
  const uint8_t* p = data.data() + at;
  const uint16_t type = Le16(p), words = Le16(p + 2), version = Le16(p + 4);
  return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

bool Sniff(std::span<const uint8_t> head) {
  return (head.size() >= 4 && Le32(head.data()) == kPlaceableKey) || HeaderAt(head, 0);
}

// A record's parameters, read as 16-bit words with bounds checks.
class Params {
 public:
  Params(const uint8_t* p, size_t bytes) : p_(p), bytes_(bytes) {}
  size_t words() const { return bytes_ / 2; }
  int16_t S(size_t i) const { return static_cast<int16_t>(U(i)); }
  uint16_t U(size_t i) const {
    if (2 * i + 2 > bytes_) Short();
    return Le16(p_ + 2 * i);
  }
  uint32_t U32(size_t i) const { return U(i) | uint32_t{U(i + 1)} << 16; }
  std::span<const uint8_t> Bytes(size_t from, size_t count) const {
    if (from > bytes_ || count > bytes_ - from) Short();
    return {p_ + from, count};
  }
  std::span<const uint8_t> From(size_t from) const {
    if (from > bytes_) Short();
    return {p_ + from, bytes_ - from};
  }

 private:
  [[noreturn]] static void Short() { Damaged("a record is shorter than its contents"); }
  const uint8_t* p_;
  size_t bytes_;
};

struct Layout {
  bool placeable = false;
  Rect bounds;
  size_t records = 0;
  uint16_t objects = 0;
  uint32_t width = 0, height = 0;
  Point windowOrg, windowExt;
};

// Calls `f(function, params)` for each record until the end record; false from `f` stops.
template <typename F>
void ForEachRecord(std::span<const uint8_t> data, size_t at, F&& f) {
  // A file may stop without its end record; a partial record header is only padding.
  while (data.size() - at >= 6) {
    const uint8_t* p = data.data() + at;
    const uint32_t words = Le32(p);
    const uint16_t function = Le16(p + 4);
    if (words < 3) Damaged("a record's size is " + std::to_string(words) + " words");
    const uint64_t bytes = uint64_t{words} * 2;
    if (bytes > data.size() - at) ThrowTruncated();
    if (function == 0) return;  // META_EOF
    if (!f(function, Params(p + 6, static_cast<size_t>(bytes) - 6))) return;
    at += static_cast<size_t>(bytes);
  }
}

Layout Parse(std::span<const uint8_t> data) {
  Layout l;
  size_t at = 0;
  if (data.size() >= 4 && Le32(data.data()) == kPlaceableKey) {
    Need(data, 0, kPlaceableSize);
    const uint8_t* p = data.data();
    l.placeable = true;
    l.bounds = {double(int16_t(Le16(p + 6))), double(int16_t(Le16(p + 8))),
                double(int16_t(Le16(p + 10))), double(int16_t(Le16(p + 12)))};
    const uint16_t inch = Le16(p + 14);
    if (inch == 0) Damaged("the header gives 0 units per inch");
    const double w = std::round(std::fabs(l.bounds.right - l.bounds.left) * 96 / inch);
    const double h = std::round(std::fabs(l.bounds.bottom - l.bounds.top) * 96 / inch);
    CheckCanvasSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    l.width = static_cast<uint32_t>(w), l.height = static_cast<uint32_t>(h);
    l.windowOrg = {l.bounds.left, l.bounds.top};
    l.windowExt = {l.bounds.right - l.bounds.left, l.bounds.bottom - l.bounds.top};
    at = kPlaceableSize;
  }
  if (!HeaderAt(data, at)) {
    if (data.size() < at + kHeaderSize) ThrowTruncated();
    ThrowNotFormat("WMF");
  }
  l.objects = Le16(data.data() + at + 10);
  l.records = at + kHeaderSize;
  if (!l.placeable) {
    bool haveExt = false;
    ForEachRecord(data, l.records, [&](uint16_t function, const Params& r) {
      if (function == 0x020C) {  // META_SETWINDOWEXT
        l.windowExt = {double(r.S(1)), double(r.S(0))};
        haveExt = true;
        return false;
      }
      return true;
    });
    if (!haveExt) Damaged("no window extent gives the picture size");
    const double w = std::fabs(l.windowExt.x), h = std::fabs(l.windowExt.y);
    CheckCanvasSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    l.width = static_cast<uint32_t>(w), l.height = static_cast<uint32_t>(h);
  }
  if (l.width == 0 || l.height == 0) Damaged("the picture has no size");
  return l;
}

ImageSize ReadSize(const ImageSource& src) {
  const Layout l = Parse(src.data);
  return {l.width, l.height};
}

// The 16-bit region structure: scans of left-right pairs between a top and a bottom.
std::vector<Rect> ReadRegion(const Params& r) {
  const uint16_t scans = r.U(5);
  std::vector<Rect> rects;
  size_t at = 11;  // words: header 5, size, count, max scan, bounding box 4
  for (uint32_t s = 0; s < scans; ++s) {
    const uint16_t count = r.U(at);
    const double top = r.S(at + 1), bottom = r.S(at + 2);
    for (uint32_t i = 0; i + 1 < count; i += 2)
      rects.push_back({double(r.S(at + 3 + i)), top, double(r.S(at + 4 + i)), bottom});
    at += 3 + count + 1;
  }
  return rects;
}

Font ReadFont(const Params& r) {
  Font f;
  f.height = r.S(0);
  f.escapement = r.S(2);
  f.weight = r.S(4);
  const auto flags = r.Bytes(10, 8);
  f.italic = flags[0], f.underline = flags[1], f.strikeout = flags[2], f.charset = flags[3];
  const auto rest = r.From(18);
  size_t n = 0;
  while (n < rest.size() && n < 32 && rest[n]) ++n;
  f.face = CodePageToUtf8(rest.first(n), 0);
  return f;
}

class Player {
 public:
  Player(const Layout& l, const CanvasSize& size)
      : layout_(l), canvas_(size.width, size.height, WorkBudget(size.width, size.height)) {
    canvas_.SetFrame(size.scale, 96 / 25.4, 96 / 25.4);
    objects_.resize(l.objects);
    DcState& dc = canvas_.dc();
    dc.mapMode = kMmAnisotropic;
    dc.windowOrg = l.windowOrg;
    dc.windowExt = l.windowExt;
    dc.viewportExt = {double(l.width), double(l.height)};
  }

  Bitmap Play(std::span<const uint8_t> data) {
    ForEachRecord(data, layout_.records, [&](uint16_t function, const Params& r) {
      canvas_.Charge(1);
      Record(function, r);
      return true;
    });
    return canvas_.Finish();
  }

 private:
  void Create(Object object) {
    for (Object& slot : objects_) {
      if (slot.kind == Object::kEmpty) {
        slot = std::move(object);
        return;
      }
    }
    // The header's count is often too small; the table grows as GDI's would.
    if (objects_.size() >= 65535) Damaged("it creates too many objects");
    objects_.push_back(std::move(object));
  }

  Object& At(uint16_t index) {
    if (index >= objects_.size())
      Damaged("a record uses object " + std::to_string(index) + " of " +
              std::to_string(objects_.size()));
    return objects_[index];
  }

  static Rect RectOf(const Params& r, size_t i) {  // bottom, right, top, left
    return {double(r.S(i + 3)), double(r.S(i + 2)), double(r.S(i + 1)), double(r.S(i))};
  }

  std::vector<Point> Points(const Params& r, size_t first, size_t count) {
    std::vector<Point> pts(count);
    r.Bytes(first * 2, count * 4);
    for (size_t i = 0; i < count; ++i)
      pts[i] = {double(r.S(first + 2 * i)), double(r.S(first + 2 * i + 1))};
    return pts;
  }

  void Blit(std::span<const uint8_t> dib, uint32_t usage, double xSrc, double ySrc, double srcW,
            double srcH, const Rect& dest, uint32_t rop) {
    Dib d;
    if (!ReadDib(dib, usage, canvas_, d)) return;
    // A bottom-up bitmap counts its source rows from the bottom.
    if (d.bottomUp) ySrc = d.bitmap.height() - ySrc - srcH;
    canvas_.DrawBitmap(d.bitmap, {xSrc, ySrc, xSrc + srcW, ySrc + srcH}, dest, rop);
  }

  void Text(const Params& r, double x, double y, size_t length, size_t stringAt, uint32_t options,
            const Rect* rect, bool withDx) {
    const auto bytes = r.Bytes(stringAt, length);
    const std::string text = CodePageToUtf8(bytes, canvas_.dc().font.charset);
    std::vector<double> dx;
    const size_t dxAt = (stringAt + length + 1) / 2;
    if (withDx && r.words() >= dxAt + length) {
      dx.resize(length);
      for (size_t i = 0; i < length; ++i) dx[i] = r.S(dxAt + i);
    }
    canvas_.Text({x, y}, text, dx, options, rect);
  }

  void Record(uint16_t function, const Params& r) {
    DcState& dc = canvas_.dc();
    switch (function) {
      case 0x0201:
        dc.background = ColourRef(r.U32(0));
        break;  // SETBKCOLOR
      case 0x0102:
        dc.opaqueBackground = r.U(0) == 2;
        break;      // SETBKMODE
      case 0x0103:  // SETMAPMODE: the window always maps onto the picture
        dc.mapMode = r.U(0) == kMmIsotropic ? kMmIsotropic : kMmAnisotropic;
        break;
      case 0x0104:
        dc.rop2 = r.U(0);
        break;
      case 0x0106:
        dc.winding = r.U(0) == 2;
        break;
      case 0x0209:
        dc.text = ColourRef(r.U32(0));
        break;
      case 0x012E:
        dc.textAlign = r.U(0);
        break;
      case 0x020B:
        dc.windowOrg = {double(r.S(1)), double(r.S(0))};
        break;
      case 0x020C:
        dc.windowExt = {double(r.S(1)), double(r.S(0))};
        break;
      case 0x020D:
        dc.viewportOrg = {double(r.S(1)), double(r.S(0))};
        break;
      case 0x020E:
        dc.viewportExt = {double(r.S(1)), double(r.S(0))};
        break;
      case 0x020F:
        dc.windowOrg.x += r.S(1), dc.windowOrg.y += r.S(0);
        break;
      case 0x0211:
        dc.viewportOrg.x += r.S(1), dc.viewportOrg.y += r.S(0);
        break;
      case 0x0410:    // SCALEWINDOWEXT
      case 0x0412: {  // SCALEVIEWPORTEXT
        Point& ext = function == 0x0410 ? dc.windowExt : dc.viewportExt;
        if (r.S(0) && r.S(2)) {
          ext.x = ext.x * r.S(3) / r.S(2);
          ext.y = ext.y * r.S(1) / r.S(0);
        }
        break;
      }
      case 0x0213:
        canvas_.LineTo({double(r.S(1)), double(r.S(0))});
        break;
      case 0x0214:
        canvas_.MoveTo({double(r.S(1)), double(r.S(0))});
        break;
      case 0x0415:
        canvas_.ExcludeClipRect(RectOf(r, 0));
        break;
      case 0x0416:
        canvas_.IntersectClipRect(RectOf(r, 0));
        break;
      case 0x0220:
        canvas_.OffsetClip({double(r.S(1)), double(r.S(0))});
        break;
      case 0x0817:    // ARC
      case 0x081A:    // PIE
      case 0x0830: {  // CHORD
        const Point end{double(r.S(1)), double(r.S(0))}, start{double(r.S(3)), double(r.S(2))};
        const auto kind = function == 0x0817   ? Canvas::kArc
                          : function == 0x081A ? Canvas::kPie
                                               : Canvas::kChord;
        canvas_.Arc(RectOf(r, 4), start, end, kind);
        break;
      }
      case 0x0418:
        canvas_.Ellipse(RectOf(r, 0));
        break;
      case 0x041B:
        canvas_.Rectangle(RectOf(r, 0));
        break;
      case 0x061C:
        canvas_.RoundRect(RectOf(r, 2), r.S(1), r.S(0));
        break;
      case 0x061D: {  // PATBLT
        const double h = r.S(2), w = r.S(3), y = r.S(4), x = r.S(5);
        canvas_.PatBlt({x, y, x + w, y + h}, r.U32(0));
        break;
      }
      case 0x001E:
        canvas_.Save();
        break;
      case 0x0127:
        canvas_.Restore(r.S(0));
        break;
      case 0x041F:
        canvas_.SetPixel({double(r.S(3)), double(r.S(2))}, ColourRef(r.U32(0)));
        break;
      case 0x0521: {  // TEXTOUT
        const size_t n = r.U(0);
        const size_t yAt = 1 + (n + 1) / 2;
        Text(r, r.S(yAt + 1), r.S(yAt), n, 2, 0, nullptr, false);
        break;
      }
      case 0x0A32: {  // EXTTEXTOUT
        const size_t n = r.U(2);
        const uint16_t options = r.U(3);
        Rect rect;
        size_t at = 4;
        const bool hasRect = options & (kEtoOpaque | kEtoClipped);
        if (hasRect) {
          rect = {double(r.S(4)), double(r.S(5)), double(r.S(6)), double(r.S(7))};
          at = 8;
        }
        Text(r, r.S(1), r.S(0), n, at * 2, options, hasRect ? &rect : nullptr, true);
        break;
      }
      case 0x0324:    // POLYGON
      case 0x0325: {  // POLYLINE
        const auto pts = Points(r, 1, r.U(0));
        if (function == 0x0325) {
          canvas_.Polyline(pts);
        } else {
          const uint32_t n = static_cast<uint32_t>(pts.size());
          canvas_.PolyPolygon(pts, std::span(&n, 1));
        }
        break;
      }
      case 0x0538: {  // POLYPOLYGON
        const uint16_t polygons = r.U(0);
        std::vector<uint32_t> counts(polygons);
        size_t total = 0;
        for (uint16_t i = 0; i < polygons; ++i) total += counts[i] = r.U(1 + i);
        canvas_.PolyPolygon(Points(r, 1 + polygons, total), counts);
        break;
      }
      case 0x012D: {  // SELECTOBJECT
        Object& o = At(r.U(0));
        if (o.kind == Object::kPen)
          dc.pen = o.pen;
        else if (o.kind == Object::kBrush)
          dc.brush = o.brush;
        else if (o.kind == Object::kFont)
          dc.font = o.font;
        else if (o.kind == Object::kRegion)
          canvas_.SelectClipRects(o.region, kRgnCopy, false);
        break;
      }
      case 0x01F0:
        At(r.U(0)) = Object{};
        break;
      case 0x012C: {  // SELECTCLIPREGION
        const Object& o = At(r.U(0));
        if (o.kind == Object::kRegion)
          canvas_.SelectClipRects(o.region, kRgnCopy, false);
        else
          canvas_.ResetClip();
        break;
      }
      case 0x0228:    // FILLREGION
      case 0x012B: {  // PAINTREGION
        const Object region = At(r.U(0));
        Brush brush = dc.brush;
        if (function == 0x0228) {
          const Object& b = At(r.U(1));
          if (b.kind != Object::kBrush) break;
          brush = b.brush;
        }
        if (region.kind == Object::kRegion) canvas_.FillRegion(region.region, brush);
        break;
      }
      case 0x02FA: {  // CREATEPENINDIRECT
        Object o = MakeObject(Object::kPen);
        o.pen.style = r.U(0);
        o.pen.width = r.S(1);
        o.pen.colour = ColourRef(r.U32(3));
        Create(std::move(o));
        break;
      }
      case 0x02FC: {  // CREATEBRUSHINDIRECT
        Object o = MakeObject(Object::kBrush);
        const uint16_t style = r.U(0);
        o.brush.colour = ColourRef(r.U32(1));
        o.brush.hatch = r.U(3);
        o.brush.kind = style == 0 ? Brush::kSolid : style == 2 ? Brush::kHatched : Brush::kNull;
        Create(std::move(o));
        break;
      }
      case 0x02FB: {  // CREATEFONTINDIRECT
        Object o = MakeObject(Object::kFont);
        o.font = ReadFont(r);
        Create(std::move(o));
        break;
      }
      case 0x0142: {  // DIBCREATEPATTERNBRUSH
        Object o = MakeObject(Object::kBrush);
        o.brush.kind = Brush::kNull;
        Dib d;
        if (ReadDib(r.From(4), r.U(1), canvas_, d)) {
          o.brush.kind = Brush::kPattern;
          o.brush.pattern = std::make_shared<const Bitmap>(std::move(d.bitmap));
        }
        Create(std::move(o));
        break;
      }
      case 0x06FF: {  // CREATEREGION
        Object o = MakeObject(Object::kRegion);
        o.region = ReadRegion(r);
        canvas_.Charge(o.region.size());
        Create(std::move(o));
        break;
      }
      case 0x00F7:
        Create(MakeObject(Object::kOther));
        break;        // CREATEPALETTE
      case 0x01F9: {  // CREATEPATTERNBRUSH: a device bitmap, not drawn
        Object o = MakeObject(Object::kBrush);
        o.brush.kind = Brush::kNull;
        Create(std::move(o));
        break;
      }
      case 0x0940: {                         // DIBBITBLT
        const bool bitmap = r.words() != 9;  // the record size is (function >> 8) + 3 words
        const size_t o = bitmap ? 2 : 3;
        const double ySrc = r.S(o), xSrc = r.S(o + 1), h = r.S(o + 2), w = r.S(o + 3);
        const double y = r.S(o + 4), x = r.S(o + 5);
        const Rect dest{x, y, x + w, y + h};
        if (bitmap)
          Blit(r.From(16), 0, xSrc, ySrc, w, h, dest, r.U32(0));
        else
          canvas_.PatBlt(dest, r.U32(0));
        break;
      }
      case 0x0B41: {  // DIBSTRETCHBLT
        const bool bitmap = r.words() != 11;
        const size_t o = bitmap ? 2 : 3;
        const double srcH = r.S(o), srcW = r.S(o + 1), ySrc = r.S(o + 2), xSrc = r.S(o + 3);
        const double h = r.S(o + 4), w = r.S(o + 5), y = r.S(o + 6), x = r.S(o + 7);
        const Rect dest{x, y, x + w, y + h};
        if (bitmap)
          Blit(r.From(20), 0, xSrc, ySrc, srcW, srcH, dest, r.U32(0));
        else
          canvas_.PatBlt(dest, r.U32(0));
        break;
      }
      case 0x0F43: {  // STRETCHDIB
        const double srcH = r.S(3), srcW = r.S(4), ySrc = r.S(5), xSrc = r.S(6);
        const double h = r.S(7), w = r.S(8), y = r.S(9), x = r.S(10);
        Blit(r.From(22), r.U(2), xSrc, ySrc, srcW, srcH, {x, y, x + w, y + h}, r.U32(0));
        break;
      }
      case 0x0D33: {  // SETDIBTODEV
        const double ySrc = r.S(3), xSrc = r.S(4), h = r.S(5), w = r.S(6);
        const double y = r.S(7), x = r.S(8);
        Blit(r.From(18), r.U(0), xSrc, ySrc, w, h, {x, y, x + w, y + h}, 0x00CC0020);
        break;
      }
      case 0x0922:  // BITBLT and STRETCHBLT with device bitmaps: only their brush form
      case 0x0B23: {
        const size_t words = function == 0x0922 ? 9 : 11;
        if (r.words() != words) break;
        const size_t o = function == 0x0922 ? 5 : 7;
        const double h = r.S(o), w = r.S(o + 1), y = r.S(o + 2), x = r.S(o + 3);
        canvas_.PatBlt({x, y, x + w, y + h}, r.U32(0));
        break;
      }
      default:
        break;  // palettes, escapes, flood fills and the like draw nothing here
    }
  }

  Layout layout_;
  Canvas canvas_;
  std::vector<Object> objects_;
};

Bitmap Decode(const ImageSource& src, const DecodeOptions& options) {
  const Layout l = Parse(src.data);
  Player player(l, ReducedSize(l.width, l.height, options.minWidth, options.minHeight));
  return player.Play(src.data);
}

constexpr Codec kWmf{"WMF", Sniff, ReadSize, Decode};

}  // namespace

const Codec* Wmf() { return &kWmf; }

}  // namespace scenerist::imaging::codecs
