// The placement data of one wallpaper list item.
#pragma once

#include <cstdint>

namespace scenerist {

// The placement code; stored values outside 0 to 5 are kept as they are.
enum TWallpaperStyle : uint8_t {
  wpsTile = 0,
  wpsCenter = 1,
  wpsStretch = 2,       // "Fit to Screen"
  wpsPosition = 3,      // "Custom Position"
  wpsStretchRatio = 4,  // "Auto Fit"
  wpsPositionTile = 5,  // "Custom Position" with "Tile Around Image"
};

struct TWallpaperEntry {
  TWallpaperStyle Style = wpsTile;
  uint32_t OriginX = 0;
  uint32_t OriginY = 0;
};

}  // namespace scenerist
