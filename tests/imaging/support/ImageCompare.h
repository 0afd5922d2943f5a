// Pixel comparison of decoded bitmaps with reference images, for the decoder tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "imaging/Bitmap.h"

namespace scenerist::test {

// Same size, and every channel within `tolerance` levels. Where both pixels are fully
// transparent their colours are not compared: they never show.
::testing::AssertionResult bitmapsMatch(const imaging::Bitmap& actual,
                                        const imaging::Bitmap& expected, int tolerance = 0);

// Against a reference image file read by the image reader (normally a PNG).
::testing::AssertionResult matchesReference(const imaging::Bitmap& actual,
                                            const std::string& referencePath, int tolerance = 0);

// Against rows of red, green, blue, alpha bytes, width * 4 bytes each, no padding.
::testing::AssertionResult matchesRgba(const imaging::Bitmap& actual, uint32_t width,
                                       uint32_t height, std::span<const uint8_t> rgba,
                                       int tolerance = 0);

// A bitmap from rows of red, green, blue, alpha bytes.
imaging::Bitmap bitmapFromRgba(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

}  // namespace scenerist::test
