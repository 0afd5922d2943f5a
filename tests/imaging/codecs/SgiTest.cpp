// SGI variants built byte by byte.
#include <gtest/gtest.h>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/support/Bytes.h"
#include "imaging/support/ImageCompare.h"

namespace scenerist::imaging {
namespace {

using test::Bytes;
using test::decode;

// Feeds small hand-built SGI files to the decoder and checks the top-down RGBA it returns, or that
// it throws ImageError. sgiHeader writes the fixed fields and pads them to 512 bytes. A run-length
// test must then append the row offsets, the row lengths and the coded rows, in that order.
Bytes sgiHeader(bool rle, unsigned bpc, unsigned w, unsigned h, unsigned z) {
  Bytes b;
  b.be16(474).u8(rle ? 1 : 0).u8(bpc).be16(3).be16(w).be16(h).be16(z).be32(0).be32(255);
  b.zeros(512 - b.v.size());
  return b;
}

TEST(SgiVariants, GreyAndAlphaRunLengthRowsBottomUp) {
  // 2 x 2, two channels: each row one run of 2; rows bottom-up.
  Bytes b = sgiHeader(true, 1, 2, 2, 2);
  // The offset and length tables each hold 2 rows x 2 channels = 4 entries of 4 bytes, so the data
  // starts at 544.
  const uint32_t data = 512 + 4 * 8;
  for (uint32_t i = 0; i < 4; ++i) b.be32(data + i * 3);
  for (int i = 0; i < 4; ++i) b.be32(3);
  // Rows go channel by channel: grey 10 and 20, then alpha 255 and 128, each closed by a 0 count.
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

}  // namespace
}  // namespace scenerist::imaging
