// The placement data of one wallpaper list item.
#pragma once

#include <cstdint>

namespace scenerist {

// The placement code; stored values outside 0 to 5 are kept as they are.
enum class WallpaperStyle : uint8_t {
  Tile = 0,
  Center = 1,
  Fit = 2,           // "Fit to Screen"
  Position = 3,      // "Custom Position"
  AutoFit = 4,       // "Auto Fit"
  PositionTile = 5,  // "Custom Position" with "Tile Around Image"
};

struct WallpaperPlacement {
  WallpaperStyle style = WallpaperStyle::Tile;
  uint32_t originX = 0;
  uint32_t originY = 0;
};

}  // namespace scenerist
