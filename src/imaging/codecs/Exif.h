// The EXIF/TIFF orientation tag and turning a decoded image upright by it.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/Bitmap.h"
#include "imaging/Codec.h"

namespace scenerist::imaging::codecs {

// The orientation (1 to 8) in a TIFF structure as found in an EXIF block after "Exif\0\0";
// 1 when there is none or the structure is damaged.
int TiffOrientation(std::span<const uint8_t> tiff);

// The same from a JPEG APP1 payload that starts with "Exif\0\0".
int ExifOrientation(std::span<const uint8_t> app1);

// Orientations 5 to 8 turn the image by a quarter: width and height trade places.
inline bool SwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

inline ImageSize Oriented(ImageSize size, int orientation) {
  return SwapsAxes(orientation) ? ImageSize{size.height, size.width} : size;
}

// Turns a bitmap stored in the given orientation upright.
Bitmap ApplyOrientation(Bitmap stored, int orientation);

}  // namespace scenerist::imaging::codecs
