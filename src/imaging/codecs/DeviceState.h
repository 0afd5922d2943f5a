// Pens, brushes, fonts and the drawing state a metafile changes record by record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/codecs/CanvasGeometry.h"

namespace scenerist::imaging::codecs::metafile {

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

struct DeviceState {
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
bool selectInto(DeviceState& dc, const Object& o);

}  // namespace scenerist::imaging::codecs::metafile
