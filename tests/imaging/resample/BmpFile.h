// Reads the uncompressed 24- and 32-bit BMP files the tests compare against.
#pragma once

#include <string>
#include <vector>

#include "imaging/Bitmap.h"

namespace scenerist::test {

// Alpha is 255 for 24-bit files; for 32-bit files it is the file's fourth byte.
imaging::Bitmap ReadBmpFile(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// A bitmap whose pixels follow a simple formula of x, y and the seed (alpha 255).
imaging::Bitmap Pattern(uint32_t w, uint32_t h, uint32_t seed = 1);
bool SamePixels(const imaging::Bitmap& a, const imaging::Bitmap& b);

}  // namespace scenerist::test
