// The EXIF/TIFF orientation tag and turning a decoded image upright by it.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/Bitmap.h"
#include "imaging/Codec.h"

namespace scenerist::imaging::codecs {

// The orientation (1 to 8) in a TIFF structure as found in an EXIF block after "Exif\0\0";
// 1 when there is none or the structure is damaged.
int tiffOrientation(std::span<const uint8_t> tiff);

// The same from a JPEG APP1 payload that starts with "Exif\0\0".
int exifOrientation(std::span<const uint8_t> app1);

// Orientations 5 to 8 turn the image by a quarter: width and height trade places.
inline bool swapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

inline ImageSize oriented(ImageSize size, int orientation) {
  return swapsAxes(orientation) ? ImageSize{size.height, size.width} : size;
}

// Turns a bitmap stored in the given orientation upright.
Bitmap applyOrientation(Bitmap stored, int orientation);

}  // namespace scenerist::imaging::codecs
