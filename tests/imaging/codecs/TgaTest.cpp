// Targa variants built byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/support/Bytes.h"
#include "imaging/support/ImageCompare.h"

namespace scenerist::imaging {
namespace {

using test::Bytes;
using test::decode;

// Feeds hand-built Targa files to the decoder and compares the result with top-down RGBA, or
// expects ImageError. tgaHeader writes the 18-byte header with no image ID, so the test appends
// the colour map, if it has one, and then the pixels. In the descriptor, 0x20 means top-down, 0x10
// right to left, and the low four bits count the alpha bits.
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
  // 0x83 is a run of 3 + 1 = 4 pixels of index 1, and 0x01 a raw packet of 1 + 1 = 2. The first
  // three pixels fill the bottom row, so the top row becomes blue, red, red.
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
  // Stored blue, green, red, alpha. With zero alpha in the whole image, the pixel must come out as
  // 255.
  b.raw({1, 2, 3, 0});
  const uint8_t rgba[] = {3, 2, 1, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::tgaCodec(), b), 1, 1, rgba));
}

TEST(TgaVariants, RunPastTheDataFailsCleanly) {
  Bytes b = tgaHeader(10, 200, 200, 24, 0);
  b.raw({0xFF, 1, 2, 3}).raw({0x7F, 1});  // a raw packet promising 128 pixels, one byte there
  // Even when these zeros are read as packets, they supply only a few hundred of the 40000 pixels.
  b.zeros(800);
  EXPECT_THROW(decode(codecs::tgaCodec(), b), ImageError);
}

}  // namespace
}  // namespace scenerist::imaging
