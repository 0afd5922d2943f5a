// Our own decoders: ImageMagick-written fixtures, the BMP Suite, variants built here byte by
// byte from the format descriptions, and malformed files that must fail with an ImageError.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/support/ImageCompare.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

const char* const kFormats[] = {"bmp", "ico", "pnm", "tga", "pcx", "sgi", "psd"};

fs::path fixtureDir() { return fs::path(test::dataDir()) / "imaging" / "fixtures"; }
fs::path suiteDir() { return fs::path(test::dataDir()) / "imaging" / "suites" / "bmpsuite"; }

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string testName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// --- Fixtures written by ImageMagick, each beside its reference ------------------------------

struct Fixture {
  std::string name;  // "tga/32x24_rgb24_rle.tga"
  int tolerance;
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

std::vector<Fixture> fixtures() {
  // ImageMagick reads 5- and 6-bit fields back by shifting, we round to nearest.
  const std::map<std::string, int> tolerances = {{"bmp/32x24_rgb555.bmp", 1},
                                                 {"bmp/32x24_rgb565.bmp", 1}};
  std::vector<Fixture> list;
  for (const char* format : kFormats) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fixtureDir() / format, ec)) {
      const std::string file = entry.path().filename().string();
      if (file.ends_with("_ref.png")) continue;
      const std::string name = std::string(format) + "/" + file;
      const auto it = tolerances.find(name);
      list.push_back({name, it == tolerances.end() ? 0 : it->second});
    }
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return list;
}

class OwnFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(OwnFixture, MatchesTheReference) {
  const fs::path path = fixtureDir() / GetParam().name;
  const fs::path reference = fs::path(path).replace_extension().string() + "_ref.png";
  const Bitmap bitmap = readImage(path.string());
  EXPECT_TRUE(test::matchesReference(bitmap, reference.string(), GetParam().tolerance));
  const ImageSize size = readImageSize(path.string());
  EXPECT_EQ(size.width, bitmap.width());
  EXPECT_EQ(size.height, bitmap.height());
}

INSTANTIATE_TEST_SUITE_P(fixtures, OwnFixture, ::testing::ValuesIn(fixtures()),
                         [](const auto& p) { return testName(p.param.name); });

TEST(OwnFixtures, CoverEveryFormat) {
  std::set<std::string> formats;
  for (const auto& f : fixtures()) formats.insert(f.name.substr(0, f.name.find('/')));
  EXPECT_EQ(formats.size(), std::size(kFormats));
}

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

// --- Variants built byte by byte --------------------------------------------------------------

struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(unsigned x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& le16(unsigned x) { return u8(x & 255).u8(x >> 8 & 255); }
  Bytes& le32(uint32_t x) { return le16(x & 0xFFFF).le16(x >> 16); }
  Bytes& be16(unsigned x) { return u8(x >> 8 & 255).u8(x & 255); }
  Bytes& be32(uint32_t x) { return be16(x >> 16).be16(x & 0xFFFF); }
  Bytes& raw(std::initializer_list<unsigned> xs) {
    for (unsigned x : xs) u8(x);
    return *this;
  }
  Bytes& zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  Bytes& append(const std::vector<uint8_t>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return *this;
  }
};

Bitmap decode(const Codec* codec, const Bytes& b) {
  return codec->decode(ImageSource{b.v, {}}, DecodeOptions{});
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

// An icon directory of DIB or PNG entries.
Bytes icon(const std::vector<std::vector<uint8_t>>& images, unsigned side = 2) {
  Bytes b;
  b.le16(0).le16(1).le16(static_cast<unsigned>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const auto& image : images) {
    b.u8(side).u8(side).u8(0).u8(0).le16(1).le16(0).le32(static_cast<uint32_t>(image.size()));
    b.le32(offset);
    offset += static_cast<uint32_t>(image.size());
  }
  for (const auto& image : images) b.append(image);
  return b;
}

// A 2 x 2 24-bit DIB of one colour whose AND mask makes the top-left pixel transparent.
std::vector<uint8_t> maskedDib(unsigned blue) {
  Bytes d;
  d.le32(40).le32(2).le32(4).le16(1).le16(24).le32(0).le32(0).le32(0).le32(0).le32(0).le32(0);
  for (int row = 0; row < 2; ++row) d.raw({blue, 0, 0, blue, 0, 0, 0, 0});
  d.raw({0, 0, 0, 0}).raw({0x80, 0, 0, 0});  // mask rows, bottom-up
  return d.v;
}

TEST(IcoVariants, AndMaskMakesPixelsTransparent) {
  const Bitmap bitmap = decode(codecs::icoCodec(), icon({maskedDib(200)}));
  const uint8_t rgba[] = {0, 0, 0, 0, 0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200, 255};
  EXPECT_TRUE(test::matchesRgba(bitmap, 2, 2, rgba));
}

TEST(IcoVariants, PicksTheLargestThenTheDeepestImage) {
  Bytes small;  // 1 x 1, 32 bits
  small.le32(40).le32(1).le32(2).le16(1).le16(32).zeros(24).raw({1, 2, 3, 255}).zeros(4);
  Bytes shallow;  // 2 x 2, 1 bit, black and white palette
  shallow.le32(40).le32(2).le32(4).le16(1).le16(1).zeros(24).raw({0, 0, 0, 0, 255, 255, 255, 0});
  shallow.zeros(16);
  const Bitmap bitmap =
      decode(codecs::icoCodec(), icon({small.v, shallow.v, maskedDib(99), small.v}));
  ASSERT_EQ(bitmap.width(), 2u);
  EXPECT_EQ(bitmap.row(1)[0], 99);  // the 24-bit image
}

TEST(IcoVariants, PngImageInsideAnIcon) {
  const fs::path png = fixtureDir() / "psd" / "32x24_rgba8_rle_ref.png";
  const Bitmap bitmap = decode(codecs::icoCodec(), icon({maskedDib(1), readFile(png)}));
  EXPECT_TRUE(test::matchesReference(bitmap, png.string()));
}

Bytes tgaHeader(unsigned type, unsigned w, unsigned h, unsigned depth, unsigned descriptor,
                unsigned mapLength = 0, unsigned mapBits = 0) {
  Bytes b;
  b.u8(0).u8(mapLength ? 1 : 0).u8(type).le16(0).le16(mapLength).u8(mapBits);
  b.le16(0).le16(0).le16(w).le16(h).u8(depth).u8(descriptor);
  return b;
}

TEST(TgaVariants, SixteenBitsWithAlphaBit) {
  Bytes b = tgaHeader(2, 2, 1, 16, 0x21);
  b.le16(0x8000 | 31 << 10).le16(31);  // opaque red, transparent blue
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 0};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::tgaCodec(), b), 2, 1, rgba));
}

TEST(TgaVariants, RunLengthColourMapPacketsCrossRows) {
  // Type 9, 3 x 2, bottom-up: one run of 4 pixels over both rows, then a raw packet of 2.
  Bytes b = tgaHeader(9, 3, 2, 8, 0, 2, 24);
  b.raw({0, 0, 255, 255, 0, 0});  // 0 red, 1 blue
  b.raw({0x83, 1, 0x01, 0, 0});
  const uint8_t R[4] = {255, 0, 0, 255}, B[4] = {0, 0, 255, 255};
  std::vector<uint8_t> want;
  want.reserve(24);
  for (const uint8_t* p : {B, R, R, B, B, B}) want.insert(want.end(), p, p + 4);
  EXPECT_TRUE(test::matchesRgba(decode(codecs::tgaCodec(), b), 3, 2, want));
}

TEST(TgaVariants, RightToLeftTopDownGrey) {
  Bytes b = tgaHeader(3, 3, 1, 8, 0x30);
  b.raw({10, 20, 30});
  const uint8_t rgba[] = {30, 30, 30, 255, 20, 20, 20, 255, 10, 10, 10, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::tgaCodec(), b), 3, 1, rgba));
}

TEST(TgaVariants, EmptyAlphaMeansOpaque) {
  Bytes b = tgaHeader(2, 1, 1, 32, 0x28);
  b.raw({1, 2, 3, 0});
  const uint8_t rgba[] = {3, 2, 1, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::tgaCodec(), b), 1, 1, rgba));
}

TEST(TgaVariants, RunPastTheDataFailsCleanly) {
  Bytes b = tgaHeader(10, 200, 200, 24, 0);
  b.raw({0xFF, 1, 2, 3}).raw({0x7F, 1});  // a raw packet promising 128 pixels, one byte there
  b.zeros(800);
  EXPECT_THROW(decode(codecs::tgaCodec(), b), ImageError);
}

Bytes pcxHeader(unsigned bits, unsigned planes, unsigned w, unsigned h, unsigned bytesPerLine,
                std::initializer_list<unsigned> palette) {
  Bytes b;
  b.u8(0x0A).u8(5).u8(1).u8(bits).le16(0).le16(0).le16(w - 1).le16(h - 1).le16(72).le16(72);
  Bytes pal;
  pal.raw(palette).zeros(48 - palette.size());
  b.append(pal.v).u8(0).u8(planes).le16(bytesPerLine).le16(1).zeros(58);
  return b;
}

TEST(PcxVariants, TwoBitsInOnePlane) {
  Bytes b = pcxHeader(2, 1, 4, 1, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  b.raw({0x1B, 0x00});  // indices 0 1 2 3
  const uint8_t rgba[] = {0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::pcxCodec(), b), 4, 1, rgba));
}

TEST(PcxVariants, OneBitInFourPlanesWithRuns) {
  // 2 x 1, 16 colours: the index bits come from planes 0 to 3, lowest first.
  std::initializer_list<unsigned> pal = {
      0, 0, 0, 1, 1, 1, 2,  2,  2,  3,  3,  3,  4,  4,  4,  5,  5,  5,  6,  6,  6,  7,  7,  7,
      8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15};
  Bytes b = pcxHeader(1, 4, 2, 1, 2, pal);
  b.raw({0x80, 0, 0xC1, 0x40, 0, 0, 0, 0xC1, 0xC0, 0});  // pixel 0: 1|8 = 9; pixel 1: 2|8 = 10
  const uint8_t rgba[] = {9, 9, 9, 255, 10, 10, 10, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::pcxCodec(), b), 2, 1, rgba));
}

TEST(PcxVariants, RunPastTheDataFailsCleanly) {
  Bytes b = pcxHeader(8, 3, 100, 100, 100, {});
  b.raw({0xFF, 7, 0xFF});
  EXPECT_THROW(decode(codecs::pcxCodec(), b), ImageError);
}

Bytes sgiHeader(bool rle, unsigned bpc, unsigned w, unsigned h, unsigned z) {
  Bytes b;
  b.be16(474).u8(rle ? 1 : 0).u8(bpc).be16(3).be16(w).be16(h).be16(z).be32(0).be32(255);
  b.zeros(512 - b.v.size());
  return b;
}

TEST(SgiVariants, GreyAndAlphaRunLengthRowsBottomUp) {
  // 2 x 2, two channels: each row one run of 2; rows bottom-up.
  Bytes b = sgiHeader(true, 1, 2, 2, 2);
  const uint32_t data = 512 + 4 * 8;
  for (uint32_t i = 0; i < 4; ++i) b.be32(data + i * 3);
  for (int i = 0; i < 4; ++i) b.be32(3);
  b.raw({2, 10, 0, 2, 20, 0, 2, 255, 0, 2, 128, 0});
  const uint8_t rgba[] = {20, 20, 20, 128, 20, 20, 20, 128, 10, 10, 10, 255, 10, 10, 10, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::sgiCodec(), b), 2, 2, rgba));
}

TEST(SgiVariants, SixteenBitRunLengthRoundsToEightBits) {
  Bytes b = sgiHeader(true, 2, 2, 1, 1);
  b.be32(520).be32(8);
  b.be16(0x82).be16(0x8080).be16(0x0101).be16(0);  // two literal 16-bit values, then the end
  const uint8_t rgba[] = {128, 128, 128, 255, 1, 1, 1, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::sgiCodec(), b), 2, 1, rgba));
}

TEST(SgiVariants, RowOffsetOutsideTheFileFailsCleanly) {
  Bytes b = sgiHeader(true, 1, 2, 1, 1);
  b.be32(0xFFFFFF00u).be32(10);
  EXPECT_THROW(decode(codecs::sgiCodec(), b), ImageError);
}

Bytes psdHeader(unsigned channels, unsigned w, unsigned h, unsigned depth, unsigned mode,
                const std::vector<uint8_t>& modeData) {
  Bytes b;
  b.raw({'8', 'B', 'P', 'S'}).be16(1).zeros(6).be16(channels).be32(h).be32(w).be16(depth);
  b.be16(mode).be32(static_cast<uint32_t>(modeData.size())).append(modeData).be32(0).be32(0);
  return b;
}

TEST(PsdVariants, IndexedPackBits) {
  std::vector<uint8_t> table(768, 0);
  table[1] = 255;        // red of entry 1
  table[512 + 2] = 255;  // blue of entry 2
  Bytes b = psdHeader(1, 3, 1, 8, 2, table);
  b.be16(1).be16(4).raw({0x00, 1, 0xFF, 2});  // literal 1, then 2 repeated twice
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::psdCodec(), b), 3, 1, rgba));
}

TEST(PsdVariants, PackBitsRunPastTheRowFailsCleanly) {
  Bytes b = psdHeader(1, 2, 1, 8, 1, {});
  b.be16(1).be16(2).raw({0x81, 7});  // 128 repeats into a 2-pixel row
  EXPECT_THROW(decode(codecs::psdCodec(), b), ImageError);
}

TEST(PnmVariants, CommentsAndOddMaximumRoundToNearest) {
  const std::string text = "P2 # grey\n3 1\n# maximum\n1000\n0 500 1000\n";
  Bytes b;
  b.v.assign(text.begin(), text.end());
  const uint8_t rgba[] = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::pnmCodec(), b), 3, 1, rgba));
}

TEST(PnmVariants, PackedTextBitmapWithoutSeparators) {
  const std::string text = "P1\n3 1\n010";
  Bytes b;
  b.v.assign(text.begin(), text.end());
  const uint8_t rgba[] = {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::pnmCodec(), b), 3, 1, rgba));
}

}  // namespace
}  // namespace scenerist::imaging
