// Photo CD against ImageMagick's pack, and malformed Photo CD files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/ImageReader.h"
#include "imaging/support/TestFiles.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

using test::errorOf;
using test::readFile;
using test::writeTemp;

fs::path data() { return fs::path(test::dataDir()) / "imaging"; }

const uint8_t* pixel(const Bitmap& b, uint32_t x, uint32_t y) { return b.row(y) + 4 * size_t{x}; }

// --- Photo CD ------------------------------------------------------------------------------

const fs::path kPortrait = data() / "fixtures" / "pcd" / "portrait.pcd";

// ImageMagick stores chroma at half size, so colour edges blur over a few pixels: compare where
// the source picture is flat or a gentle ramp (no channel moves more than 16 levels within 4
// pixels), within 3 levels.
TEST(Pcd, GivesBackThePictureImageMagickWrote) {
  const Bitmap decoded = readImage(kPortrait.string());
  const Bitmap source = readImage((data() / "fixtures" / "pcd" / "portrait_src.png").string());
  ASSERT_EQ(decoded.width(), 512u);
  ASSERT_EQ(decoded.height(), 768u);
  ASSERT_EQ(source.width(), 512u);
  const auto smooth = [&](uint32_t x, uint32_t y) {
    for (int dy = -4; dy <= 4; dy += 4)
      for (int dx = -4; dx <= 4; dx += 4) {
        const auto nx = static_cast<uint32_t>(std::clamp<int>(static_cast<int>(x) + dx, 0, 511));
        const auto ny = static_cast<uint32_t>(std::clamp<int>(static_cast<int>(y) + dy, 0, 767));
        for (int c = 0; c < 3; ++c)
          if (std::abs(pixel(source, nx, ny)[c] - pixel(source, x, y)[c]) > 16) return false;
      }
    return true;
  };
  size_t compared = 0, off = 0;
  for (uint32_t y = 0; y < 768; ++y)
    for (uint32_t x = 0; x < 512; ++x) {
      if (!smooth(x, y)) continue;
      ++compared;
      const uint8_t* d = pixel(decoded, x, y);
      const uint8_t* s = pixel(source, x, y);
      bool close = d[3] == 255;
      for (int c = 0; c < 3; ++c) close = close && std::abs(d[c] - s[c]) <= 3;
      if (!close && off++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << ": BGR " << +d[0] << "," << +d[1] << "," << +d[2]
                      << " for " << +s[0] << "," << +s[1] << "," << +s[2];
    }
  EXPECT_EQ(off, 0u);
  EXPECT_GT(compared, 512u * 768 * 9 / 10);
  const ImageSize size = readImageSize(kPortrait.string());
  EXPECT_EQ(size.width, 512u);
  EXPECT_EQ(size.height, 768u);
}

// The fixture says "a quarter turn anticlockwise" (code 1); the other codes turn the same
// stored picture their own way.
TEST(Pcd, TheRotationCodeTurnsTheStoredPicture) {
  const Bitmap upright = readImage(kPortrait.string());
  // The stored picture, 768 x 512: the upright one turned back.
  const auto stored = [&](uint32_t x, uint32_t y) { return pixel(upright, y, 767 - x); };
  std::vector<uint8_t> bytes = readFile(kPortrait);
  struct Case {
    uint8_t code;
    uint32_t width, height;
    const uint8_t* (*from)(decltype(stored)&, uint32_t, uint32_t);
  };
  const Case cases[] = {
      {0, 768, 512, [](decltype(stored)& s, uint32_t x, uint32_t y) { return s(x, y); }},
      {2, 768, 512,
       [](decltype(stored)& s, uint32_t x, uint32_t y) { return s(767 - x, 511 - y); }},
      {3, 512, 768, [](decltype(stored)& s, uint32_t x, uint32_t y) { return s(y, 511 - x); }},
      {0x81, 512, 768, [](decltype(stored)& s, uint32_t x, uint32_t y) { return s(767 - y, x); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << +c.code);
    bytes[0xE02] = c.code;  // only the low two bits count
    const Bitmap turned = readImage(writeTemp("turned.pcd", bytes));
    ASSERT_EQ(turned.width(), c.width);
    ASSERT_EQ(turned.height(), c.height);
    size_t wrong = 0;
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        wrong += std::memcmp(pixel(turned, x, y), c.from(stored, x, y), 4) != 0;
    EXPECT_EQ(wrong, 0u);
  }
}

// A reduced decode takes Base/16 (192 x 128) or Base/4 (384 x 256) when they are large enough;
// their flat patches have the colours of the full picture.
TEST(Pcd, ReducedDecodesTakeTheSmallerStoredImages) {
  const Bitmap full = readImage(kPortrait.string());
  struct Case {
    uint32_t minWidth, minHeight, width, height;
  };
  for (const Case c : {Case{100, 100, 128, 192}, Case{129, 0, 256, 384}, Case{0, 385, 512, 768},
                       Case{600, 600, 512, 768}}) {
    SCOPED_TRACE(::testing::Message() << c.minWidth << " x " << c.minHeight);
    const Bitmap reduced = readImage(kPortrait.string(), DecodeOptions{c.minWidth, c.minHeight});
    ASSERT_EQ(reduced.width(), c.width);
    ASSERT_EQ(reduced.height(), c.height);
    const uint32_t scale = 512 / c.width;
    // Centres of the eight patches (rows 256 to 511 of the full picture).
    for (uint32_t py = 0; py < 2; ++py)
      for (uint32_t px = 0; px < 4; ++px) {
        const uint32_t x = px * 128 + 64, y = 256 + py * 128 + 64;
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_NEAR(pixel(reduced, x / scale, y / scale)[ch], pixel(full, x, y)[ch], 4)
              << "patch " << px << "," << py;
      }
  }
}

// A pack built here: flat planes of chosen PhotoYCC values give the standard conversion's
// colours, highlights past reference white clipped.
TEST(Pcd, PhotoYccBecomesRgbByTheStandardConversion) {
  struct Case {
    uint8_t y, c1, c2;
  };
  for (const Case c : {Case{128, 156, 137}, Case{100, 90, 250}, Case{200, 200, 100},
                       Case{250, 156, 137}, Case{10, 250, 20}}) {
    SCOPED_TRACE(::testing::Message() << +c.y << " " << +c.c1 << " " << +c.c2);
    std::vector<uint8_t> pack(96 * 2048 + 768 * 512 * 3 / 2, 0);
    std::memcpy(&pack[2048], "PCD_IPI", 7);
    for (size_t pair = 0; pair < 256; ++pair) {
      uint8_t* p = &pack[96 * 2048 + pair * 768 * 3];
      std::fill_n(p, 2 * 768, c.y);
      std::fill_n(p + 2 * 768, 384, c.c1);
      std::fill_n(p + 2 * 768 + 384, 384, c.c2);
    }
    const double l = 1.3584 * c.y, c1 = 2.2179 * (c.c1 - 156), c2 = 1.8215 * (c.c2 - 137);
    const auto level = [](double v) {
      return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
    };
    const int r = level(l + c2), g = level(l - 0.194 * c1 - 0.509 * c2), b = level(l + c1);
    const Bitmap bitmap = readImage(writeTemp("flat.pcd", pack));
    ASSERT_EQ(bitmap.width(), 768u);
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{767u, 511u}, std::pair{301u, 77u}}) {
      const uint8_t* px = pixel(bitmap, x, y);
      EXPECT_NEAR(px[2], r, 1);
      EXPECT_NEAR(px[1], g, 1);
      EXPECT_NEAR(px[0], b, 1);
      EXPECT_EQ(px[3], 255);
    }
  }
}

// --- What must fail ------------------------------------------------------------------------

struct Expected {
  const char* file;
  const char* error;
};

void PrintTo(const Expected& e, std::ostream* out) { *out << e.file; }

class PcdMalformed : public ::testing::TestWithParam<Expected> {};

TEST_P(PcdMalformed, SaysWhatIsWrong) {
  EXPECT_EQ(errorOf((data() / "crashers" / GetParam().file).string()), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Crashers, PcdMalformed,
                         ::testing::Values(Expected{"pcd/no_signature.pcd", "Not a Photo CD file"},
                                           Expected{"pcd/truncated_before_base.pcd",
                                                    "The file ends before the image data"}),
                         [](const auto& p) {
                           std::string name = p.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace scenerist::imaging
