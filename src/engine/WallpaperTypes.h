// The placement data of one wallpaper list item.
#pragma once

#include <cstdint>

#include "imaging/WallpaperStyle.h"

namespace scenerist {

struct WallpaperPlacement {
  WallpaperStyle style = WallpaperStyle::Tile;
  uint32_t originX = 0;
  uint32_t originY = 0;
};

}  // namespace scenerist
