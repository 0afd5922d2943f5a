// Photoshop variants built byte by byte.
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

// Builds tiny Photoshop files in memory to check palette lookup and PackBits decoding. psdHeader
// writes everything up to the image data, ending with two zero lengths for the empty resource and
// layer sections. A test then appends the compression code, the byte count of each row and the
// packed rows, in that order.
Bytes psdHeader(unsigned channels, unsigned w, unsigned h, unsigned depth, unsigned mode,
                const std::vector<uint8_t>& modeData) {
  Bytes b;
  b.raw({'8', 'B', 'P', 'S'}).be16(1).zeros(6).be16(channels).be32(h).be32(w).be16(depth);
  b.be16(mode).be32(static_cast<uint32_t>(modeData.size())).append(modeData).be32(0).be32(0);
  return b;
}

TEST(PsdVariants, IndexedPackBits) {
  // The palette is planar: 256 reds, then 256 greens, then 256 blues, so the blue of entry 2 is at
  // 512 + 2.
  std::vector<uint8_t> table(768, 0);
  table[1] = 255;        // red of entry 1
  table[512 + 2] = 255;  // blue of entry 2
  Bytes b = psdHeader(1, 3, 1, 8, 2, table);
  // Compression 1 is PackBits and 4 is the packed length of the only row. 0x00 announces one
  // literal byte; 0xFF is -1, which repeats the next byte 1 + 1 = 2 times.
  b.be16(1).be16(4).raw({0x00, 1, 0xFF, 2});  // literal 1, then 2 repeated twice
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::psdCodec(), b), 3, 1, rgba));
}

TEST(PsdVariants, PackBitsRunPastTheRowFailsCleanly) {
  Bytes b = psdHeader(1, 2, 1, 8, 1, {});
  b.be16(1).be16(2).raw({0x81, 7});  // 128 repeats into a 2-pixel row
  EXPECT_THROW(decode(codecs::psdCodec(), b), ImageError);
}

}  // namespace
}  // namespace scenerist::imaging
