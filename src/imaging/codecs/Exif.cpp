// Reads the orientation tag of an EXIF block and turns bitmaps upright.
#include "imaging/codecs/Exif.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace scenerist::imaging::codecs {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;

}  // namespace

int tiffOrientation(std::span<const uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    little = false;
  else
    return 1;
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  const size_t ifd = u32(4);
  if (ifd > tiff.size() - 2) return 1;
  const size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    if (entry > tiff.size() - 12) break;
    if (u16(entry) != kOrientationTag) continue;
    const uint32_t type = u16(entry + 2);
    // SHORT as it should be; some writers use LONG.
    const uint32_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int exifOrientation(std::span<const uint8_t> app1) {
  static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1.size() < 6 || std::memcmp(app1.data(), kExif, 6) != 0) return 1;
  return tiffOrientation(app1.subspan(6));
}

Bitmap applyOrientation(Bitmap stored, int orientation) {
  const uint32_t w = stored.width();
  const uint32_t h = stored.height();
  auto px = [](Bitmap& b, uint32_t x, uint32_t y) { return b.row(y) + size_t{x} * 4; };
  if (orientation == 2 || orientation == 3) {  // mirror each row (and, for 3, the row order)
    for (uint32_t y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(stored.row(y));
      std::reverse(row, row + w);
    }
  }
  if (orientation == 3 || orientation == 4) {
    for (uint32_t y = 0; y < h / 2; ++y)
      std::swap_ranges(stored.row(y), stored.row(y) + size_t{w} * 4, stored.row(h - 1 - y));
  }
  if (!swapsAxes(orientation)) return stored;

  // Stored pixel (sx, sy) goes to display (dx, dy) of an h x w image; walked in tiles so
  // both sides stay in cache.
  Bitmap upright(h, w);
  constexpr uint32_t kTile = 64;
  for (uint32_t ty = 0; ty < h; ty += kTile) {
    for (uint32_t tx = 0; tx < w; tx += kTile) {
      const uint32_t yEnd = std::min(h, ty + kTile), xEnd = std::min(w, tx + kTile);
      for (uint32_t sy = ty; sy < yEnd; ++sy) {
        for (uint32_t sx = tx; sx < xEnd; ++sx) {
          uint32_t dx, dy;
          switch (orientation) {
            case 5:
              dx = sy;
              dy = sx;
              break;  // transpose
            case 6:
              dx = h - 1 - sy;
              dy = sx;
              break;  // turned a quarter clockwise
            case 7:
              dx = h - 1 - sy;
              dy = w - 1 - sx;
              break;  // transverse
            default:
              dx = sy;
              dy = w - 1 - sx;
              break;  // 8: a quarter anticlockwise
          }
          std::memcpy(px(upright, dx, dy), px(stored, sx, sy), 4);
        }
      }
    }
  }
  return upright;
}

}  // namespace scenerist::imaging::codecs
