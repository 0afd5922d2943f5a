// PCX variants built byte by byte.
#include <gtest/gtest.h>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/support/Bytes.h"
#include "imaging/support/ImageCompare.h"

namespace scenerist::imaging {
namespace {

using test::Bytes;
using test::decode;

// Builds small PCX files in memory and checks the pixels or the error that the codec gives for
// them. pcxHeader lays out the 128-byte header, and each test appends its run-length coded rows
// straight after it. The header stores the last column and row, hence w - 1 and h - 1, so both
// sizes must be at least 1. The palette may hold at most 48 values, since the rest of its field is
// filled with zeros.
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
  // 0x1B is 00 01 10 11 in binary, leftmost pixel in the high bits; the second byte only fills up
  // the two-byte line.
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
  // Each plane takes two bytes. A byte with both top bits set is a run count, so 0xC0 as data has
  // to be written as a run of one: 0xC1, 0xC0.
  b.raw({0x80, 0, 0xC1, 0x40, 0, 0, 0, 0xC1, 0xC0, 0});  // pixel 0: 1|8 = 9; pixel 1: 2|8 = 10
  const uint8_t rgba[] = {9, 9, 9, 255, 10, 10, 10, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::pcxCodec(), b), 2, 1, rgba));
}

TEST(PcxVariants, RunPastTheDataFailsCleanly) {
  Bytes b = pcxHeader(8, 3, 100, 100, 100, {});
  // 63 sevens, then a run count with no value after it, far short of the 30000 bytes the picture
  // needs.
  b.raw({0xFF, 7, 0xFF});
  EXPECT_THROW(decode(codecs::pcxCodec(), b), ImageError);
}

}  // namespace
}  // namespace scenerist::imaging
