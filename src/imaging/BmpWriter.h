// Writes a bitmap as an uncompressed 32-bit BMP file.
#pragma once

#include <string>

#include "imaging/Bitmap.h"

namespace scenerist::imaging {

// Rows bottom-up, the fourth byte of every pixel 255. Written to a temporary file in the same
// folder and renamed over the target, so a reader never sees half a file and a failed write
// leaves the old file whole. Raises ImageError with the system's reason on failure.
void WriteBmp32(const Bitmap& bitmap, const std::string& path);

}  // namespace scenerist::imaging
