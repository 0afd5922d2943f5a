// Enhanced metafiles: 32-bit GDI records played onto the shared canvas, the picture frame
// scaled to 96 pixels per inch. A dual EMF+ file is drawn from its EMF records.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/Gdi.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

using namespace gdi;

constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kEmfPlus = 0x2B464D45;    // "EMF+"
constexpr uint32_t kSrcCopy = 0x00CC0020;

[[noreturn]] void Damaged(const std::string& what) { ThrowCorrupt("Damaged EMF file: " + what); }

bool Sniff(std::span<const uint8_t> head) {
  return head.size() >= 44 && Le32(head.data()) == 1 && Le32(head.data() + 40) == kSignature;
}

// One record's bytes, with bounds-checked reads at byte offsets from the record's start.
class Rec {
 public:
  Rec(const uint8_t* p, size_t size) : p_(p), size_(size) {}
  size_t size() const { return size_; }
  uint32_t U(size_t at) const {
    Check(at, 4);
    return Le32(p_ + at);
  }
  int32_t I(size_t at) const { return static_cast<int32_t>(U(at)); }
  double F(size_t at) const {
    const uint32_t bits = U(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  Point Pt(size_t at) const { return {double(I(at)), double(I(at + 4))}; }
  Rect R(size_t at) const {
    return {double(I(at)), double(I(at + 4)), double(I(at + 8)), double(I(at + 12))};
  }
  std::span<const uint8_t> Bytes(uint64_t at, uint64_t count) const {
    Check(at, count);
    return {p_ + at, static_cast<size_t>(count)};
  }
  void Check(uint64_t at, uint64_t count) const {
    if (at > size_ || count > size_ - at) Damaged("a record is shorter than its contents");
  }

 private:
  const uint8_t* p_;
  size_t size_;
};

struct Layout {
  size_t records = 0;
  uint32_t handles = 0;
  uint32_t width = 0, height = 0;
  Matrix frame;
  double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;
};

Layout Parse(std::span<const uint8_t> data) {
  if (data.size() < 88 && Sniff(data)) ThrowTruncated();
  if (data.size() < 88 || !Sniff(data)) throw ImageError("Not an EMF file");
  const Rec h(data.data(), data.size());
  const uint32_t headerSize = h.U(4);
  if (headerSize < 88 || headerSize > data.size())
    Damaged("the header's size is " + std::to_string(headerSize) + " bytes");
  Layout l;
  l.records = headerSize;
  l.handles = h.U(56) & 0xFFFF;
  const Rect bounds = h.R(8), frame = h.R(24);
  const double devW = h.I(72), devH = h.I(76);
  double mmW = h.I(80), mmH = h.I(84);
  if (headerSize >= 108 && h.I(100) > 0 && h.I(104) > 0)
    mmW = h.I(100) / 1000.0, mmH = h.I(104) / 1000.0;
  if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) l.pxPerMmX = devW / mmW, l.pxPerMmY = devH / mmH;

  // The frame, in hundredths of a millimetre, gives the picture's size; the bounds, in
  // device pixels, stand in when it is empty.
  const double fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  const double w = std::round(fw / 2540 * 96), h96 = std::round(fh / 2540 * 96);
  if (w >= 1 && h96 >= 1) {
    CheckCanvasSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h96));
    l.width = static_cast<uint32_t>(w), l.height = static_cast<uint32_t>(h96);
    const double left = frame.left / 100 * l.pxPerMmX, top = frame.top / 100 * l.pxPerMmY;
    const double sx = w / (fw / 100 * l.pxPerMmX), sy = h96 / (fh / 100 * l.pxPerMmY);
    l.frame = {sx, 0, 0, sy, -left * sx, -top * sy};
  } else {
    const double bw = bounds.right - bounds.left + 1, bh = bounds.bottom - bounds.top + 1;
    if (!(bw >= 1 && bh >= 1)) Damaged("the picture has no size");
    CheckCanvasSize(static_cast<uint64_t>(bw), static_cast<uint64_t>(bh));
    l.width = static_cast<uint32_t>(bw), l.height = static_cast<uint32_t>(bh);
    l.frame = {1, 0, 0, 1, -bounds.left, -bounds.top};
  }
  return l;
}

ImageSize ReadSize(const ImageSource& src) {
  const Layout l = Parse(src.data);
  return {l.width, l.height};
}

Pen StockPen(uint32_t i) {
  Pen p;
  if (i == 6) p.colour = {255, 255, 255};
  if (i == 8) p.style = kPsNull;
  return p;
}

Brush StockBrush(uint32_t i) {
  static constexpr uint8_t kGrey[5] = {255, 192, 128, 64, 0};
  Brush b;
  if (i <= 4) b.colour = {kGrey[i], kGrey[i], kGrey[i]};
  if (i == 5) b.kind = Brush::kNull;
  return b;
}

class Player {
 public:
  Player(const Layout& l, const CanvasSize& size)
      : layout_(l), canvas_(size.width, size.height, WorkBudget(size.width, size.height)) {
    objects_.resize(std::max<uint32_t>(l.handles, 1));
    canvas_.SetFrame(Then(l.frame, size.scale), l.pxPerMmX, l.pxPerMmY);
  }

  Bitmap Play(std::span<const uint8_t> data) {
    size_t at = layout_.records;
    while (data.size() - at >= 8) {
      const uint8_t* p = data.data() + at;
      const uint32_t type = Le32(p), size = Le32(p + 4);
      if (size < 8) Damaged("a record's size is " + std::to_string(size) + " bytes");
      if (size > data.size() - at) ThrowTruncated();
      if (type == 14) break;  // EMR_EOF
      canvas_.Charge(1);
      Record(type, Rec(p, size));
      at += size;
    }
    return canvas_.Finish();
  }

 private:
  Object& At(uint32_t index) {
    if (index >= objects_.size())
      Damaged("a record uses object " + std::to_string(index) + " of " +
              std::to_string(objects_.size()));
    return objects_[index];
  }
  Object& Slot(uint32_t index) {
    if (index == 0) Damaged("a record makes object 0, which is the metafile's own");
    return At(index);
  }

  void Select(uint32_t index) {
    DcState& dc = canvas_.dc();
    if (index & 0x80000000u) {  // stock objects
      const uint32_t i = index & 0x7FFFFFFF;
      if (i <= 5 || i == 18)
        dc.brush = StockBrush(i == 18 ? 0 : i);
      else if (i <= 8 || i == 19)
        dc.pen = StockPen(i == 19 ? 7 : i);
      else if (i >= 10 && i <= 17 && i != 15)
        dc.font = Font{};
      return;
    }
    const Object& o = At(index);
    if (o.kind == Object::kPen)
      dc.pen = o.pen;
    else if (o.kind == Object::kBrush)
      dc.brush = o.brush;
    else if (o.kind == Object::kFont)
      dc.font = o.font;
  }

  // Points of the polyline family: 32-bit at `at`, or 16-bit.
  std::vector<Point> Points(const Rec& r, size_t at, uint64_t count, bool small) {
    const size_t each = small ? 4 : 8;
    r.Check(at, count * each);
    std::vector<Point> pts(static_cast<size_t>(count));
    for (size_t i = 0; i < pts.size(); ++i, at += each) {
      if (small) {
        const uint32_t v = r.U(at);
        pts[i] = {double(int16_t(v)), double(int16_t(v >> 16))};
      } else {
        pts[i] = r.Pt(at);
      }
    }
    return pts;
  }

  std::vector<Rect> RegionRects(const Rec& r, size_t at, uint32_t bytes) {
    r.Check(at, bytes);
    if (bytes < 32) Damaged("a region is shorter than its header");
    const uint32_t count = r.U(at + 8);
    if (uint64_t{count} * 16 > bytes - 32) Damaged("a region holds more rectangles than its data");
    std::vector<Rect> rects(count);
    for (uint32_t i = 0; i < count; ++i) rects[i] = r.R(at + 32 + 16 * size_t{i});
    canvas_.Charge(count);
    return rects;
  }

  // The bitmap of a blit or brush record: its info header and its bits, held apart.
  bool ReadBitmap(const Rec& r, size_t fields, uint32_t usage, Dib& out) {
    const uint32_t offBmi = r.U(fields), cbBmi = r.U(fields + 4);
    const uint32_t offBits = r.U(fields + 8), cbBits = r.U(fields + 12);
    if (cbBmi == 0) return false;
    const auto bmi = r.Bytes(offBmi, cbBmi);
    const auto bits = r.Bytes(offBits, cbBits);
    std::vector<uint8_t> dib(bmi.begin(), bmi.end());
    dib.insert(dib.end(), bits.begin(), bits.end());
    return ReadDib(dib, usage, canvas_, out);
  }

  void Blit(const Rec& r, size_t fields, uint32_t usage, double xSrc, double ySrc, double srcW,
            double srcH, const Rect& dest, uint32_t rop, bool fromBottom) {
    Dib d;
    if (!ReadBitmap(r, fields, usage, d)) {
      if (r.U(fields + 4) == 0) canvas_.PatBlt(dest, rop);
      return;
    }
    if (fromBottom && d.bottomUp) ySrc = d.bitmap.height() - ySrc - srcH;
    canvas_.DrawBitmap(d.bitmap, {xSrc, ySrc, xSrc + srcW, ySrc + srcH}, dest, rop);
  }

  void Text(const Rec& r, size_t emrText, bool wide, double exScale, double eyScale) {
    (void)exScale, (void)eyScale;
    const Point ref = r.Pt(emrText);
    const uint32_t chars = r.U(emrText + 8), offString = r.U(emrText + 12);
    const uint32_t options = r.U(emrText + 16);
    const Rect rect = r.R(emrText + 20);
    const uint32_t offDx = r.U(emrText + 36);
    const auto bytes = r.Bytes(offString, uint64_t{chars} * (wide ? 2 : 1));
    std::string text;
    if (!(options & kEtoGlyphIndex))  // glyph numbers of a font we may not have
      text = wide ? Utf16ToUtf8(bytes) : CodePageToUtf8(bytes, canvas_.dc().font.charset);
    std::vector<double> dx;
    const size_t step = options & 0x2000 ? 8 : 4;  // ETO_PDY: x and y advances
    if (offDx && offDx <= r.size() && (r.size() - offDx) / step >= chars) {
      dx.resize(chars);
      for (uint32_t i = 0; i < chars; ++i) dx[i] = r.I(offDx + step * i);
    }
    const bool hasRect = rect.right > rect.left && rect.bottom > rect.top;
    canvas_.Text(ref, text, dx, options, hasRect ? &rect : nullptr);
  }

  void Record(uint32_t type, const Rec& r) {
    DcState& dc = canvas_.dc();
    switch (type) {
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:  // POLYBEZIER .. POLYLINETO
      case 85:
      case 86:
      case 87:
      case 88:
      case 89: {  // and their 16-bit forms
        const bool small = type >= 85;
        const uint32_t kind = small ? type - 83 : type;
        const auto pts = Points(r, 28, r.U(24), small);
        if (kind == 2) canvas_.PolyBezier(pts, false);
        if (kind == 3) {
          const uint32_t n = static_cast<uint32_t>(pts.size());
          canvas_.PolyPolygon(pts, std::span(&n, 1));
        }
        if (kind == 4) canvas_.Polyline(pts);
        if (kind == 5) canvas_.PolyBezier(pts, true);
        if (kind == 6) canvas_.PolylineTo(pts);
        break;
      }
      case 7:
      case 8:
      case 90:
      case 91: {  // POLYPOLYLINE, POLYPOLYGON
        const bool small = type >= 90;
        const uint32_t polys = r.U(24), total = r.U(28);
        r.Check(32, uint64_t{polys} * 4);
        std::vector<uint32_t> counts(polys);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < polys; ++i) sum += counts[i] = r.U(32 + 4 * size_t{i});
        if (sum > total) Damaged("a poly-polygon's counts exceed its points");
        const auto pts = Points(r, 32 + 4 * size_t{polys}, total, small);
        if (type == 7 || type == 90)
          canvas_.PolyPolyline(pts, counts);
        else
          canvas_.PolyPolygon(pts, counts);
        break;
      }
      case 9:
        dc.windowExt = r.Pt(8);
        break;
      case 10:
        dc.windowOrg = r.Pt(8);
        break;
      case 11:
        dc.viewportExt = r.Pt(8);
        break;
      case 12:
        dc.viewportOrg = r.Pt(8);
        break;
      case 15:
        canvas_.SetPixel(r.Pt(8), ColourRef(r.U(16)));
        break;
      case 17: {
        const uint32_t mode = r.U(8);
        if (mode >= kMmText && mode <= kMmAnisotropic) dc.mapMode = static_cast<int>(mode);
        break;
      }
      case 18:
        dc.opaqueBackground = r.U(8) == 2;
        break;
      case 19:
        dc.winding = r.U(8) == 2;
        break;
      case 20:
        dc.rop2 = static_cast<int>(r.U(8) & 0xFF);
        break;
      case 22:
        dc.textAlign = r.U(8);
        break;
      case 24:
        dc.text = ColourRef(r.U(8));
        break;
      case 25:
        dc.background = ColourRef(r.U(8));
        break;
      case 26:
        canvas_.OffsetClip(r.Pt(8));
        break;
      case 27:
        canvas_.MoveTo(r.Pt(8));
        break;
      case 29:
        canvas_.ExcludeClipRect(r.R(8));
        break;
      case 30:
        canvas_.IntersectClipRect(r.R(8));
        break;
      case 31:
      case 32: {  // SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX
        Point& ext = type == 31 ? dc.viewportExt : dc.windowExt;
        const double xNum = r.I(8), xDenom = r.I(12), yNum = r.I(16), yDenom = r.I(20);
        if (xDenom != 0 && yDenom != 0) ext = {ext.x * xNum / xDenom, ext.y * yNum / yDenom};
        break;
      }
      case 33:
        canvas_.Save();
        break;
      case 34:
        canvas_.Restore(r.I(8));
        break;
      case 35:
      case 36: {  // SETWORLDTRANSFORM, MODIFYWORLDTRANSFORM
        const Matrix x{r.F(8), r.F(12), r.F(16), r.F(20), r.F(24), r.F(28)};
        const uint32_t mode = type == 35 ? 4 : r.U(32);
        Matrix next = dc.world;
        if (mode == 1)
          next = Matrix{};
        else if (mode == 2)
          next = Then(x, dc.world);
        else if (mode == 3)
          next = Then(dc.world, x);
        else if (mode == 4)
          next = x;
        if (next.Usable()) dc.world = next;
        break;
      }
      case 37:
        Select(r.U(8));
        break;
      case 40: {
        const uint32_t index = r.U(8);
        if (!(index & 0x80000000u)) At(index) = Object{};
        break;
      }
      case 38: {  // CREATEPEN
        Object& o = Slot(r.U(8));
        o = MakeObject(Object::kPen);
        o.pen.style = r.U(12);
        o.pen.width = r.I(16);
        o.pen.colour = ColourRef(r.U(24));
        break;
      }
      case 39: {  // CREATEBRUSHINDIRECT
        Object& o = Slot(r.U(8));
        o = MakeObject(Object::kBrush);
        const uint32_t style = r.U(12);
        o.brush.colour = ColourRef(r.U(16));
        o.brush.hatch = r.U(20);
        o.brush.kind = style == 0 ? Brush::kSolid : style == 2 ? Brush::kHatched : Brush::kNull;
        break;
      }
      case 95: {  // EXTCREATEPEN
        Object& o = Slot(r.U(8));
        o = MakeObject(Object::kPen);
        const uint32_t style = r.U(28);
        o.pen.style = style & 0xFFFF;
        o.pen.cosmetic = !(style & 0x10000);
        o.pen.width = r.U(32);
        if (r.U(36) == 1) o.pen.style = kPsNull;  // BS_NULL
        o.pen.colour = ColourRef(r.U(40));
        const uint32_t entries = r.U(48);
        r.Check(52, uint64_t{entries} * 4);
        const double unit = o.pen.width > 0 ? o.pen.width : 1;
        for (uint32_t i = 0; i < entries && i < 16; ++i)
          o.pen.dashes.push_back(r.U(52 + 4 * size_t{i}) / unit);
        break;
      }
      case 82: {  // EXTCREATEFONTINDIRECTW
        Object& o = Slot(r.U(8));
        o = MakeObject(Object::kFont);
        Font& f = o.font;
        f.height = r.I(12);
        f.escapement = r.I(20);
        f.weight = r.I(28);
        const auto flags = r.Bytes(32, 4);
        f.italic = flags[0], f.underline = flags[1], f.strikeout = flags[2], f.charset = flags[3];
        const size_t faceAt = 40;
        size_t n = 0;
        while (n < 32 && faceAt + 2 * n + 2 <= r.size() &&
               (r.Bytes(faceAt + 2 * n, 2)[0] | r.Bytes(faceAt + 2 * n, 2)[1]))
          ++n;
        f.face = Utf16ToUtf8(r.Bytes(faceAt, 2 * n));
        break;
      }
      case 93:
      case 94: {  // CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT
        Object& o = Slot(r.U(8));
        Object made = MakeObject(Object::kBrush);
        made.brush.kind = Brush::kNull;
        Dib d;
        if (ReadBitmap(r, 16, r.U(12), d)) {
          made.brush.kind = Brush::kPattern;
          made.brush.mono = type == 93;
          made.brush.pattern = std::make_shared<const imaging::Bitmap>(std::move(d.bitmap));
        }
        o = std::move(made);
        break;
      }
      case 41:
        canvas_.AngleArc(r.Pt(8), r.U(16), r.F(20), r.F(24));
        break;
      case 42:
        canvas_.Ellipse(r.R(8));
        break;
      case 43:
        canvas_.Rectangle(r.R(8));
        break;
      case 44:
        canvas_.RoundRect(r.R(8), r.I(24), r.I(28));
        break;
      case 45:
        canvas_.Arc(r.R(8), r.Pt(24), r.Pt(32), Canvas::kArc);
        break;
      case 46:
        canvas_.Arc(r.R(8), r.Pt(24), r.Pt(32), Canvas::kChord);
        break;
      case 47:
        canvas_.Arc(r.R(8), r.Pt(24), r.Pt(32), Canvas::kPie);
        break;
      case 55:
        canvas_.Arc(r.R(8), r.Pt(24), r.Pt(32), Canvas::kArcTo);
        break;
      case 54:
        canvas_.LineTo(r.Pt(8));
        break;
      case 56:
      case 92: {  // POLYDRAW
        const uint32_t n = r.U(24);
        const bool small = type == 92;
        const auto pts = Points(r, 28, n, small);
        const auto types = r.Bytes(28 + uint64_t{n} * (small ? 4 : 8), n);
        canvas_.PolyDraw(pts, types);
        break;
      }
      case 57:
        dc.clockwise = r.U(8) == 2;
        break;
      case 58: {
        const uint32_t v = r.U(8);
        // Some writers store the limit as a float.
        dc.miterLimit = v <= 1000 ? v : r.F(8);
        if (!std::isfinite(dc.miterLimit)) dc.miterLimit = 10;
        break;
      }
      case 59:
        canvas_.BeginPath();
        break;
      case 60:
        canvas_.EndPath();
        break;
      case 61:
        canvas_.CloseFigure();
        break;
      case 62:
        canvas_.FillPath();
        break;
      case 63:
        canvas_.StrokeAndFillPath();
        break;
      case 64:
        canvas_.StrokePath();
        break;
      case 67:
        canvas_.SelectClipPath(static_cast<int>(r.U(8)));
        break;
      case 68:
        canvas_.AbortPath();
        break;
      case 70: {  // GDICOMMENT: an EMF+ header says whether EMF records follow
        if (r.size() >= 20 && r.U(12) == kEmfPlus && (r.U(16) & 0xFFFF) == 0x4001 &&
            !(r.U(16) >> 16 & 1))
          ThrowUnsupported("EMF file: it draws with EMF+ records only");
        break;
      }
      case 71: {  // FILLRGN
        const Object& b = At(r.U(28));
        const auto rects = RegionRects(r, 32, r.U(24));
        if (b.kind == Object::kBrush) canvas_.FillRegion(rects, b.brush);
        break;
      }
      case 74:
        canvas_.FillRegion(RegionRects(r, 28, r.U(24)), dc.brush);
        break;    // PAINTRGN
      case 75: {  // EXTSELECTCLIPRGN
        const uint32_t bytes = r.U(8), mode = r.U(12);
        if (bytes == 0) {
          if (mode == kRgnCopy) canvas_.ResetClip();
          break;
        }
        canvas_.SelectClipRects(RegionRects(r, 16, bytes), static_cast<int>(mode), true);
        break;
      }
      case 76:
      case 77: {  // BITBLT, STRETCHBLT
        const double x = r.I(24), y = r.I(28), w = r.I(32), h = r.I(36);
        const uint32_t rop = r.U(40);
        const double xSrc = r.I(44), ySrc = r.I(48);
        const double srcW = type == 77 ? r.I(100) : w, srcH = type == 77 ? r.I(104) : h;
        Blit(r, 84, r.U(80), xSrc, ySrc, srcW, srcH, {x, y, x + w, y + h}, rop, false);
        break;
      }
      case 80: {  // SETDIBITSTODEVICE
        const double x = r.I(8 + 16), y = r.I(28), xSrc = r.I(32), ySrc = r.I(36);
        const double w = r.I(40), h = r.I(44);
        Blit(r, 48, r.U(64), xSrc, ySrc, w, h, {x, y, x + w, y + h}, kSrcCopy, true);
        break;
      }
      case 81: {  // STRETCHDIBITS
        const double x = r.I(24), y = r.I(28), xSrc = r.I(32), ySrc = r.I(36);
        const double srcW = r.I(40), srcH = r.I(44);
        const double w = r.I(72), h = r.I(76);
        Blit(r, 48, r.U(64), xSrc, ySrc, srcW, srcH, {x, y, x + w, y + h}, r.U(68), true);
        break;
      }
      case 83:
      case 84:
        Text(r, 36, type == 84, r.F(28), r.F(32));
        break;
      case 108: {  // SMALLTEXTOUT
        const Point ref = r.Pt(8);
        const uint32_t chars = r.U(16), options = r.U(20);
        size_t at = 36;
        Rect rect;
        const bool hasRect = !(options & 0x100);  // ETO_NO_RECT
        if (hasRect) rect = r.R(36), at = 52;
        const bool narrow = options & 0x200;  // ETO_SMALL_CHARS
        const auto bytes = r.Bytes(at, uint64_t{chars} * (narrow ? 1 : 2));
        const std::string text = options & kEtoGlyphIndex ? std::string()
                                 : narrow                 ? CodePageToUtf8(bytes, dc.font.charset)
                                                          : Utf16ToUtf8(bytes);
        canvas_.Text(ref, text, {}, options, hasRect ? &rect : nullptr);
        break;
      }
      default:
        break;  // palettes, colour adjustment, flood fills and the like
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

constexpr Codec kEmf{"EMF", Sniff, ReadSize, Decode};

}  // namespace

const Codec* Emf() { return &kEmf; }

}  // namespace scenerist::imaging::codecs
