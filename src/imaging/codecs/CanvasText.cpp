// Text: code pages and UTF-16 to UTF-8, fonts through fontconfig, glyphs drawn with cairo.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "imaging/codecs/CanvasSupport.h"
#include "imaging/codecs/MetafileCanvas.h"
#include "imaging/codecs/ShapeBuilder.h"

namespace scenerist::imaging::codecs::metafile {
namespace {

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

size_t codePoints(const std::string& utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

// One font face per face name, weight and slant, matched through fontconfig once.
cairo_font_face_t* fontFace(const std::string& face, int weight, bool italic) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*> cache;
  const auto key = std::make_tuple(face, weight, italic);
  std::lock_guard lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) return cairo_font_face_reference(it->second);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  if (!face.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  cairo_font_face_t* font = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  if (cairo_font_face_status(font) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(font);
    return nullptr;
  }
  // Files name few faces; a hostile one naming thousands stays uncached.
  if (cache.size() < 64) cache.emplace(key, cairo_font_face_reference(font));
  return font;
}

}  // namespace

std::string codePageToUtf8(std::span<const uint8_t> bytes, uint8_t charset) {
  static constexpr uint16_t k1252[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t c : bytes) {
    if (charset == 2 && c >= 0x20)  // SYMBOL_CHARSET
      appendUtf8(out, 0xF000u + c);
    else
      appendUtf8(out, c >= 0x80 && c < 0xA0 ? k1252[c - 0x80] : c);
  }
  return out;
}

std::string utf16ToUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t u = bytes[i] | bytes[i + 1] << 8;
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t lo = bytes[i + 2] | bytes[i + 3] << 8;
      if (lo >= 0xDC00 && lo < 0xE000) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    appendUtf8(out, u);
  }
  return out;
}

namespace {

// The glyphs' matrix: rotated by the escapement, upright on the canvas even where the
// mapping turns the y axis up, and placed at the reference point.
Matrix textMatrix(const Matrix& m, double escapement, Point ref) {
  Matrix linear = m;
  linear.x0 = linear.y0 = 0;
  if (linear.determinant() < 0) linear.xy = -linear.xy, linear.yy = -linear.yy;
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
  if (height < 0) return -height;
  if (!(height > 0)) return 12 / scale;
  // A positive height is the cell: ascent and descent, measured on an ordinary size.
  cairo_set_font_size(cr, 256);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  return fe.ascent + fe.descent > 0 ? height * 256 / (fe.ascent + fe.descent) : height;
}

// Below a tenth of a pixel nothing shows; past 16,384 pixels a glyph is larger than any
// screen, and font engines refuse such sizes (cairo then leaks the failed font).
bool drawableSize(double em, double scale, const Matrix& a) {
  const double wide = em * std::hypot(a.xx, a.yx), tall = em * std::hypot(a.xy, a.yy);
  const bool hidden = !std::isfinite(em) || em * scale < 0.1 || std::min(wide, tall) < 0.05;
  return !hidden && !(std::max(wide, tall) > 16384);
}

// Places the glyphs by the file's advances when it gives one for each character, else by the
// font's own; returns the text's advance.
double placeGlyphs(cairo_scaled_font_t* font, cairo_glyph_t* glyphs, int count,
                   const std::string& text, std::span<const double> dx) {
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
  const cairo_glyph_t* glyphs;
  int count;
  Point shift;     // from the reference point, by the text align
  double advance;  // the text's length
  double em, scale;
  cairo_font_extents_t extents;
};

// Draws the glyphs in the text colour, over their background box when `background` and the
// background is opaque, with the font's underline and strike-out.
void paintGlyphs(cairo_t* cr, const DeviceState& dc, const PlacedText& t, bool background) {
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

void MetafileCanvas::drawText(Point ref, const std::string& text, std::span<const double> dx,
                              uint32_t options, const Rect* rect) {
  const Matrix m = toCanvas();
  if (!m.usable()) return;
  const bool opaqueBox = rect && (options & kEtoOpaque);
  if (opaqueBox) {
    Shape s;
    ShapeBuilder b(m, s);
    b.box(*rect);
    const int rop2 = dc_.rop2;
    dc_.rop2 = 13;
    fillShape(s, solidBrush(dc_.background));
    dc_.rop2 = rop2;
  }
  if (text.empty()) return;
  const bool updateCp = dc_.textAlign & kTaUpdateCp;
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
  applyClip();
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  if (rect && (options & kEtoClipped)) {
    Shape s;
    ShapeBuilder b(m, s);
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
  const double reach = kCoordLimit / scale;
  advance = std::clamp(advance, -reach, reach);
  for (int i = 0; i < count; ++i) {
    glyphs[i].x = std::clamp(glyphs[i].x + shift.x, -reach, reach);
    glyphs[i].y = std::clamp(glyphs[i].y + shift.y, -reach, reach);
  }
  const double boxArea = std::fabs(advance) * (fe.ascent + fe.descent) * scale * scale;
  charge(static_cast<uint64_t>(std::min(boxArea, double(width_) * height_)) +
         static_cast<uint64_t>(count));
  paintGlyphs(cr_, dc_, {glyphs, count, shift, advance, em, scale, fe}, !opaqueBox);
  cairo_restore(cr_);
  if (updateCp) dc_.position.x += advance;
}

}  // namespace scenerist::imaging::codecs::metafile
