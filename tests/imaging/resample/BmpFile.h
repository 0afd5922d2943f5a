// Reads the uncompressed 24- and 32-bit BMP files the tests compare against.
#pragma once

#include <string>
#include <vector>

#include "imaging/Bitmap.h"

namespace scenerist::test {

// Alpha is 255 for 24-bit files; for 32-bit files it is the file's fourth byte.
imaging::Bitmap readBmpFile(const std::string& path);
std::vector<uint8_t> readFileBytes(const std::string& path);
// A bitmap whose pixels follow a simple formula of x, y and the seed (alpha 255).
imaging::Bitmap pattern(uint32_t w, uint32_t h, uint32_t seed = 1);
bool samePixels(const imaging::Bitmap& a, const imaging::Bitmap& b);

}  // namespace scenerist::test
