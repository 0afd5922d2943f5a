// Placement codes mapped onto what desktops can do, and screen pictures composed by us.
#include "desktop/Placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace scenerist::desktop {
namespace {

// Turns a placement code into source positions for each screen pixel and draws a screen-sized
// 32-bit picture from them. modeForStyle picks the mode, placedSize the size the picture takes
// under it, and axisMap builds one table for the columns and one for the rows. composeScreenInto
// gathers the column table into runs and copies them row by row into memory the caller owns;
// composeScreen only supplies a new bitmap for it. composesOneToOne builds the same tables without
// drawing, so its answer follows the mapping that drawing uses. No state is kept between calls.
int64_t floorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Source index for every destination index along one axis, -1 where the image is absent.
// Tables per axis keep the pixel loop to two look-ups.
std::vector<int64_t> axisMap(DesktopMode mode, WallpaperStyle style, int64_t imageSize,
                             int64_t screenSize, int64_t origin, int64_t fittedSize) {
  // imageSize must be above zero, as Tile and PositionTile divide by it; both callers return on an
  // empty image before they get here.
  std::vector<int64_t> map(static_cast<size_t>(screenSize), -1);
  for (int64_t d = 0; d < screenSize; ++d) {
    int64_t s = -1;
    switch (mode) {
      case DesktopMode::Tile:
        s = d % imageSize;
        break;
      case DesktopMode::Center: {
        // Floor of a negative half keeps odd overhangs consistent on both sides.
        const int64_t offset = static_cast<int64_t>(std::floor((screenSize - imageSize) / 2.0));
        s = d - offset;
        break;
      }
      case DesktopMode::Stretch:
        // Multiplied before dividing, in 64 bits, so no precision is lost early: 2 source pixels
        // on 4 screen pixels give 0, 0, 1, 1.
        s = d * imageSize / screenSize;
        break;
      case DesktopMode::Fit: {
        const int64_t offset = static_cast<int64_t>(std::floor((screenSize - fittedSize) / 2.0));
        const int64_t f = d - offset;
        s = (f >= 0 && f < fittedSize) ? f * imageSize / fittedSize : -1;
        break;
      }
      case DesktopMode::Compose:
        // Pixels before the origin give a negative difference. With origin 30 and a tile 100 wide,
        // column 0 is -30, which floorMod turns into source column 70; Position leaves it
        // negative, so it becomes background.
        s = style == WallpaperStyle::PositionTile ? floorMod(d - origin, imageSize) : d - origin;
        break;
    }
    // Center and Position rely on this check: they compute positions outside the image and leave
    // it to this line to make them -1.
    map[static_cast<size_t>(d)] = (s >= 0 && s < imageSize) ? s : -1;
  }
  return map;
}

}  // namespace

DesktopMode modeForStyle(WallpaperStyle style) {
  switch (style) {
    case WallpaperStyle::Tile:
      return DesktopMode::Tile;
    case WallpaperStyle::Fit:
    case WallpaperStyle::Fill:  // rendered at the screen's size already
      return DesktopMode::Stretch;
    case WallpaperStyle::Position:
    case WallpaperStyle::PositionTile:
      return DesktopMode::Compose;
    case WallpaperStyle::AutoFit:
      return DesktopMode::Fit;
    // Leaves the switch for the shared return below, which also serves values that no case names.
    case WallpaperStyle::Center:
      break;
  }
  return DesktopMode::Center;
}

imaging::Bitmap composeScreen(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX,
                              uint32_t originY, uint32_t color, uint32_t screenWidth,
                              uint32_t screenHeight) {
  imaging::Bitmap screen(screenWidth, screenHeight);
  if (!screen.empty())
    composeScreenInto(image, style, originX, originY, color, screenWidth, screenHeight,
                      screen.data(), screen.stride());
  return screen;
}

namespace {

// The picture's size under the placement: Fit keeps the ratio with the engine's rule, so a
// rendered file maps one-to-one.
void placedSize(const imaging::Bitmap& image, DesktopMode mode, int64_t sw, int64_t sh, int64_t& fw,
                int64_t& fh) {
  const int64_t iw = image.width(), ih = image.height();
  fw = iw;
  fh = ih;
  if (mode != DesktopMode::Fit) return;
  const double rw = static_cast<double>(iw) / sw, rh = static_cast<double>(ih) / sh;
  // The larger ratio limits the size. An image of 1000x1000 on 1920x1080 has ratios of about 0.52
  // and 0.93, so it becomes 1080x1080.
  const double r = rw >= rh ? rw : rh;
  // At least one pixel, since a very thin picture can round to 0 and would then vanish: 10000x1 on
  // 1920x1080 has a fitted height of about 0.19.
  fw = std::max<int64_t>(1, static_cast<int64_t>(std::nearbyint(iw / r)));
  fh = std::max<int64_t>(1, static_cast<int64_t>(std::nearbyint(ih / r)));
}

bool identity(const std::vector<int64_t>& map) {
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] != static_cast<int64_t>(i)) return false;
  return true;
}

}  // namespace

bool composesOneToOne(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX,
                      uint32_t originY, uint32_t screenWidth, uint32_t screenHeight) {
  // Equal sizes are needed but not enough: under Position, an origin of 10 still moves the
  // picture, which the tables below reveal.
  if (image.width() != screenWidth || image.height() != screenHeight || image.empty()) return false;
  const DesktopMode mode = modeForStyle(style);
  int64_t fw = 0, fh = 0;
  placedSize(image, mode, screenWidth, screenHeight, fw, fh);
  return identity(axisMap(mode, style, image.width(), screenWidth, originX, fw)) &&
         identity(axisMap(mode, style, image.height(), screenHeight, originY, fh));
}

void composeScreenInto(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX,
                       uint32_t originY, uint32_t color, uint32_t screenWidth,
                       uint32_t screenHeight, uint8_t* pixels, size_t stride) {
  // Red is the lowest byte of the colour, while pixels are stored blue, green, red, alpha. Pure
  // red, 0x0000FF, becomes the bytes 0, 0, 255, 255.
  const uint8_t px[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                         static_cast<uint8_t>(color), 255};
  uint32_t fill;
  std::memcpy(&fill, px, 4);
  const auto fillRow = [&](uint8_t* dst) {
    for (uint32_t x = 0; x < screenWidth; ++x) std::memcpy(dst + size_t{x} * 4, &fill, 4);
  };
  if (image.empty()) {
    for (uint32_t y = 0; y < screenHeight; ++y) fillRow(pixels + y * stride);
    return;
  }

  const int64_t iw = image.width(), ih = image.height();
  const int64_t sw = screenWidth, sh = screenHeight;
  const DesktopMode mode = modeForStyle(style);
  int64_t fw = 0, fh = 0;
  placedSize(image, mode, sw, sh, fw, fh);
  const std::vector<int64_t> xs = axisMap(mode, style, iw, sw, originX, fw);
  const std::vector<int64_t> ys = axisMap(mode, style, ih, sh, originY, fh);
  // Runs of neighbouring source pixels, copied a run at a time: a picture rendered at the
  // screen's size is one run per row.
  struct Run {
    uint32_t x, length;
    int64_t source;
  };
  std::vector<Run> runs;
  for (uint32_t x = 0; x < screenWidth; ++x) {
    if (xs[x] < 0) continue;
    // A run grows only while screen and source both advance by one. The stretched columns 0, 0, 1,
    // 1 give three runs: column 0, columns 1 and 2, column 3.
    if (!runs.empty() && runs.back().x + runs.back().length == x &&
        runs.back().source + runs.back().length == xs[x]) {
      ++runs.back().length;
    } else {
      runs.push_back({x, 1, xs[x]});
    }
  }
  size_t covered = 0;
  for (const Run& r : runs) covered += r.length;
  // Runs never overlap, so their lengths add up to the screen's width only when no column is
  // background.
  const bool rowsCovered = covered == screenWidth;
  for (uint32_t y = 0; y < screenHeight; ++y) {
    uint8_t* dst = pixels + y * stride;
    // The fill must come before the copy, which overwrites it where the picture reaches. It is
    // skipped when the runs replace the whole row anyway.
    if (ys[y] < 0 || !rowsCovered) fillRow(dst);
    if (ys[y] < 0) continue;
    const uint8_t* src = image.row(static_cast<uint32_t>(ys[y]));
    for (const Run& r : runs)
      std::memcpy(dst + size_t{r.x} * 4, src + r.source * 4, size_t{r.length} * 4);
    // The copy brings the picture's own alpha along; it is set to opaque here to match the fill.
    for (const Run& r : runs)
      for (uint32_t x = r.x; x < r.x + r.length; ++x) dst[size_t{x} * 4 + 3] = 255;
  }
}

}  // namespace scenerist::desktop
