// Windows bitmaps held in memory without their file header, as icons store them.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/Bitmap.h"
#include "imaging/Codec.h"

namespace scenerist::imaging::codecs {

// `dib` starts at the info header; palette and pixels follow it directly. With `icon` the
// height counts the colour image and the AND mask below it, the mask's set pixels become
// transparent, and a 32-bit image keeps its fourth byte as alpha.
Bitmap decodeDib(std::span<const uint8_t> dib, bool icon);
ImageSize readDibSize(std::span<const uint8_t> dib, bool icon);
// Bits per pixel, so an icon can pick its deepest image.
unsigned dibBitCount(std::span<const uint8_t> dib);

}  // namespace scenerist::imaging::codecs
