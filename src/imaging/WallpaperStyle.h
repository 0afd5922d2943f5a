// The placement code of a wallpaper: how its picture sits on the screen. The list stores it, the
// renderer sizes the file by it and the desktops show the file by it, all as this one type.
#pragma once

#include <cstdint>

namespace scenerist {

// The stored byte; stored values outside 0 to 6 are kept as they are, and each reader says what
// it makes of them.
enum class WallpaperStyle : uint8_t {
  Tile = 0,
  Center = 1,
  Fit = 2,           // "Fit to Screen"
  Position = 3,      // "Custom Position"
  AutoFit = 4,       // "Auto Fit"
  PositionTile = 5,  // "Custom Position" with "Tile Around Image"
  Fill = 6,          // "Fill Screen": covers the screen keeping the aspect, the overflow cropped
};

}  // namespace scenerist
