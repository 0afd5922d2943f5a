// BMP: the BMP Suite, and variants built here byte by byte from the format description.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/support/Bytes.h"
#include "imaging/support/ImageCompare.h"
#include "imaging/support/TestFiles.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::decode;
using test::testName;

fs::path fixtureDir() { return fs::path(test::dataDir()) / "imaging" / "fixtures"; }
fs::path suiteDir() { return fs::path(test::dataDir()) / "imaging" / "suites" / "bmpsuite"; }

// --- BMP Suite --------------------------------------------------------------------------------

std::vector<std::string> suiteFiles(const char* folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(suiteDir() / folder, ec))
    names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BmpSuiteGood : public ::testing::TestWithParam<std::string> {};

TEST_P(BmpSuiteGood, MatchesTheReference) {
  const std::string name = GetParam();
  const Bitmap bitmap = readImage((suiteDir() / "g" / (name + ".bmp")).string());
  // 5-bit fields: ImageMagick shifts, we round to nearest.
  const int tolerance = name.starts_with("rgb16") ? 1 : 0;
  EXPECT_TRUE(test::matchesReference(
      bitmap, (fixtureDir() / "bmpsuite-ref" / (name + ".png")).string(), tolerance));
}

INSTANTIATE_TEST_SUITE_P(Suite, BmpSuiteGood, ::testing::ValuesIn(suiteFiles("g")),
                         [](const auto& p) { return testName(p.param); });

TEST(BmpSuite, BadFilesFailCleanly) {
  // Their only fault is in a field a decoder does not need (density, the file size field):
  // the pixels are whole, so they are shown.
  const std::set<std::string> harmless = {"baddens1", "baddens2", "badfilesize"};
  const auto names = suiteFiles("b");
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    const std::string path = (suiteDir() / "b" / (name + ".bmp")).string();
    if (harmless.count(name)) {
      EXPECT_NO_THROW(readImage(path)) << name;
    } else {
      EXPECT_THROW(readImage(path), ImageError) << name;
    }
  }
}

TEST(BmpSuite, QuestionableFilesDecodeOrFailCleanly) {
  int decoded = 0;
  for (const auto& name : suiteFiles("q")) {
    try {
      const Bitmap bitmap = readImage((suiteDir() / "q" / (name + ".bmp")).string());
      EXPECT_EQ(bitmap.width(), 127u) << name;
      ++decoded;
    } catch (const ImageError& e) {
      EXPECT_STRNE(e.what(), "") << name;
    }
  }
  EXPECT_GE(decoded, 30);  // all but the JPEG, PNG, Huffman, RLE24 and 64-bit files
}

TEST(BmpSuite, QuestionableDetailsFollowTheFormat) {
  const auto read = [](const char* name) { return readImage((suiteDir() / "q" / name).string()); };
  // Pixels the run-length data skips are transparent.
  EXPECT_EQ(read("pal8rletrns.bmp").row(63 - 21)[27 * 4 + 3], 0);
  // A 32-bit image without an alpha mask is opaque, whatever its fourth bytes hold.
  EXPECT_EQ(read("rgb32fakealpha.bmp").row(0)[3], 255);
  // OS/2 2.x header: the same picture as the plain 8-bit file.
  EXPECT_TRUE(test::bitmapsMatch(read("pal8os2v2.bmp"),
                                 readImage((suiteDir() / "g" / "pal8.bmp").string())));
  EXPECT_THROW(read("rgb24jpeg.bmp"), ImageError);
  try {
    read("rgb24rle24.bmp");
    ADD_FAILURE();
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "Unsupported BMP compression: RLE24");
  }
}

// BITMAPINFOHEADER-style fields after a 14-byte file header; `extra` bytes (masks, palette)
// follow the info header before the pixels.
Bytes bmpHeader(uint32_t headerSize, int32_t w, int32_t h, unsigned bits, uint32_t compression,
                size_t extra, uint32_t colours = 0) {
  Bytes b;
  b.raw({'B', 'M'}).le32(0).le32(0).le32(14 + headerSize + static_cast<uint32_t>(extra));
  b.le32(headerSize).le32(static_cast<uint32_t>(w)).le32(static_cast<uint32_t>(h)).le16(1);
  b.le16(bits).le32(compression).le32(0).le32(2835).le32(2835).le32(colours).le32(0);
  return b;
}

TEST(BmpVariants, TopDownRowsComeFirst) {
  Bytes b = bmpHeader(40, 2, -2, 24, 0, 0);
  b.raw({0, 0, 255, 0, 255, 0, 0, 0}).raw({255, 0, 0, 255, 255, 255, 0, 0});
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::bmpCodec(), b), 2, 2, rgba));
}

TEST(BmpVariants, Rle4WithDeltaAndEndOfLine) {
  // 4 x 3, bottom-up: a run of 3 alternating colours, end of line; a delta to (1, 2), a
  // literal of three pixels, end of bitmap. Untouched pixels are transparent.
  Bytes b = bmpHeader(40, 4, 3, 4, 2, 8, 2);
  b.raw({0, 0, 255, 0, 255, 0, 0, 0});  // 0 red, 1 blue
  b.raw({3, 0x01, 0, 0, 0, 2, 1, 1, 0, 3, 0x10, 0x00, 0, 1});
  const uint8_t R[4] = {255, 0, 0, 255}, B[4] = {0, 0, 255, 255}, T[4] = {0, 0, 0, 0};
  std::vector<uint8_t> want;
  for (const uint8_t* p : {T, B, R, R, T, T, T, T, R, B, R, T}) want.insert(want.end(), p, p + 4);
  EXPECT_TRUE(test::matchesRgba(decode(codecs::bmpCodec(), b), 4, 3, want));
}

TEST(BmpVariants, BitFieldsWithAlphaInTheHeader) {
  // 56-byte header: ARGB4444 masks in the header itself; 4-bit fields scale by 17.
  Bytes b = bmpHeader(56, 2, 1, 16, 3, 0);
  b.le32(0x0F00).le32(0x00F0).le32(0x000F).le32(0xF000);
  b.le16(0xF00F).le16(0x8A50);
  const uint8_t rgba[] = {0, 0, 255, 255, 170, 85, 0, 136};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::bmpCodec(), b), 2, 1, rgba));
}

TEST(BmpVariants, AlphaBitFieldsAfterAPlainHeader) {
  Bytes b = bmpHeader(40, 1, 1, 32, 6, 16);
  b.le32(0xFF).le32(0xFF00).le32(0xFF0000).le32(0xFF000000u);  // red in the low byte
  b.raw({10, 20, 30, 40});
  const uint8_t rgba[] = {10, 20, 30, 40};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::bmpCodec(), b), 1, 1, rgba));
}

TEST(BmpVariants, Plain32BitIsOpaque) {
  Bytes b = bmpHeader(40, 1, 1, 32, 0, 0);
  b.raw({10, 20, 30, 0});
  const uint8_t rgba[] = {30, 20, 10, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::bmpCodec(), b), 1, 1, rgba));
}

TEST(BmpVariants, ErrorsSayWhatIsWrong) {
  const auto message = [](const Bytes& b) -> std::string {
    try {
      decode(codecs::bmpCodec(), b);
    } catch (const ImageError& e) {
      return e.what();
    }
    return "decoded";
  };
  EXPECT_EQ(message(Bytes{{'G', 'I', 'F', '8'}}), "Not a BMP file");
  EXPECT_EQ(message(bmpHeader(40, 2, 2, 24, 0, 0)), "The file ends before the image data");
  EXPECT_EQ(message(bmpHeader(40, 2, 2, 24, 4, 0)), "Unsupported BMP compression: JPEG");
  EXPECT_EQ(message(bmpHeader(40, 70000, 2, 24, 0, 0)), "Image too large: 70000 x 2 pixels");
}

}  // namespace
}  // namespace scenerist::imaging
