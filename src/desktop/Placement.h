// Placement codes mapped onto what desktops can do, and screen pictures composed by us.
#pragma once

#include <cstdint>

#include "imaging/Bitmap.h"
#include "imaging/WallpaperStyle.h"

namespace scenerist::desktop {

// The modes every desktop has, under its own names.
enum class DesktopMode {
  Tile,     // repeated from the top-left corner
  Center,   // own size, centred, cropped when larger
  Stretch,  // to the screen's size, ratio not kept
  Fit,      // as large as fits with its ratio kept, centred
  Compose,  // no desktop can do it: we draw a screen-sized picture and show it one-to-one
};

// How a desktop shows a file of that placement: Fit and Fill (rendered at the screen's size)
// are stretched, AutoFit fitted, Position and PositionTile need a picture of ours; any code
// outside 0 to 6 is centred.
DesktopMode modeForStyle(WallpaperStyle style);

// The whole screen as the placement shows the image: the background colour where the image
// does not reach, the image at the origin for Position, tiled around the origin for
// PositionTile. Stretch and Fit scale by nearest neighbour (the engine renders those files at
// the screen's size already, so this is normally one-to-one).
imaging::Bitmap composeScreen(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX,
                              uint32_t originY, uint32_t color, uint32_t screenWidth,
                              uint32_t screenHeight);
// The same drawn into rows of screenWidth pixels, stride bytes apart, that the caller owns.
void composeScreenInto(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX,
                       uint32_t originY, uint32_t color, uint32_t screenWidth,
                       uint32_t screenHeight, uint8_t* pixels, size_t stride);
// Whether composing the image on a screen of that size puts every pixel where it already is:
// a picture rendered at the screen's size and shown as it is.
bool composesOneToOne(const imaging::Bitmap& image, WallpaperStyle style, uint32_t originX,
                      uint32_t originY, uint32_t screenWidth, uint32_t screenHeight);

}  // namespace scenerist::desktop
