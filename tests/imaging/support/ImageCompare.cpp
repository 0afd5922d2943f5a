// Pixel comparison of decoded bitmaps with reference images.
#include "imaging/support/ImageCompare.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"

namespace scenerist::test {

::testing::AssertionResult bitmapsMatch(const imaging::Bitmap& actual,
                                        const imaging::Bitmap& expected, int tolerance) {
  // The loops below walk both bitmaps by the size of actual, so unequal sizes must end here,
  // before a row or pixel that expected lacks is read.
  if (actual.width() != expected.width() || actual.height() != expected.height()) {
    return ::testing::AssertionFailure()
           << "size " << actual.width() << " x " << actual.height() << ", expected "
           << expected.width() << " x " << expected.height();
  }
  uint64_t differing = 0;
  int worst = 0;
  uint32_t firstX = 0, firstY = 0;
  const uint8_t* firstA = nullptr;
  const uint8_t* firstE = nullptr;
  for (uint32_t y = 0; y < actual.height(); ++y) {
    const uint8_t* a = actual.row(y);
    const uint8_t* e = expected.row(y);
    for (uint32_t x = 0; x < actual.width(); ++x, a += 4, e += 4) {
      // Zero channels leave diff at 0. BGRA (10,20,30,0) matches (0,0,0,0), but against (0,0,0,1)
      // all four channels count and the difference is 30.
      const int channels = (a[3] == 0 && e[3] == 0) ? 0 : 4;
      int diff = 0;
      // The bytes are promoted to int before subtracting, so 3 - 5 gives -2 and a difference of 2,
      // not a wrapped 254.
      for (int c = 0; c < channels; ++c) diff = std::max(diff, std::abs(a[c] - e[c]));
      if (diff > tolerance) {
        // Still zero at the first mismatch in row order, so position and pixels are stored once.
        // The pointers stay null if nothing differs, and the success return comes before they are
        // read.
        if (!differing) {
          firstX = x;
          firstY = y;
          firstA = a;
          firstE = e;
        }
        ++differing;
      }
      worst = std::max(worst, diff);
    }
  }
  if (!differing) return ::testing::AssertionSuccess();
  auto bgra = [](const uint8_t* p) {
    std::ostringstream out;
    // The conversion to int prints a number; a uint8_t would be streamed as a character.
    out << "(b " << int{p[0]} << ", g " << int{p[1]} << ", r " << int{p[2]} << ", a " << int{p[3]}
        << ")";
    return out.str();
  };
  return ::testing::AssertionFailure()
         << differing << " pixels differ by more than " << tolerance << " (largest difference "
         << worst << "); first at " << firstX << "," << firstY << ": " << bgra(firstA)
         << ", expected " << bgra(firstE);
}

::testing::AssertionResult matchesReference(const imaging::Bitmap& actual,
                                            const std::string& referencePath, int tolerance) {
  imaging::Bitmap expected;
  // An unreadable reference becomes a failed assertion that names the path; exceptions of other
  // types pass through.
  try {
    expected = imaging::readImage(referencePath);
  } catch (const imaging::ImageError& e) {
    return ::testing::AssertionFailure()
           << "cannot read the reference " << referencePath << ": " << e.what();
  }
  auto result = bitmapsMatch(actual, expected, tolerance);
  if (!result) result << " (reference " << referencePath << ")";
  return result;
}

// Reads width * height * 4 bytes without checking the span, so the caller must supply them.
imaging::Bitmap bitmapFromRgba(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  imaging::Bitmap bitmap(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* d = bitmap.row(y);
    // Widening y first keeps the product out of 32-bit arithmetic. With width 3, row 2 starts at
    // byte 24.
    const uint8_t* s = rgba.data() + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x, d += 4, s += 4) {
      // Red and blue trade places, because the bitmap stores BGRA.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  return bitmap;
}

::testing::AssertionResult matchesRgba(const imaging::Bitmap& actual, uint32_t width,
                                       uint32_t height, std::span<const uint8_t> rgba,
                                       int tolerance) {
  // Guards the unchecked reads of bitmapFromRgba: a 2 x 3 image needs exactly 24 bytes.
  if (rgba.size() != size_t{width} * height * 4)
    return ::testing::AssertionFailure() << "expected pixels hold " << rgba.size() << " bytes, not "
                                         << width << " x " << height << " x 4";
  return bitmapsMatch(actual, bitmapFromRgba(width, height, rgba), tolerance);
}

}  // namespace scenerist::test
