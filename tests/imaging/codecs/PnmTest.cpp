// Anymap variants written out by hand.
#include <gtest/gtest.h>

#include "imaging/codecs/Codecs.h"
#include "imaging/support/Bytes.h"
#include "imaging/support/ImageCompare.h"

namespace scenerist::imaging {
namespace {

using test::Bytes;
using test::decode;

// Feeds short text anymaps to the codec as raw bytes and compares the resulting pixels, covering
// comments, scaling and digit parsing.
TEST(PnmVariants, CommentsAndOddMaximumRoundToNearest) {
  const std::string text = "P2 # grey\n3 1\n# maximum\n1000\n0 500 1000\n";
  Bytes b;
  b.v.assign(text.begin(), text.end());
  // The middle sample is 500 * 255 / 1000 = 127.5, which has to become 128.
  const uint8_t rgba[] = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::pnmCodec(), b), 3, 1, rgba));
}

TEST(PnmVariants, PackedTextBitmapWithoutSeparators) {
  const std::string text = "P1\n3 1\n010";
  Bytes b;
  b.v.assign(text.begin(), text.end());
  // In a P1 bitmap 1 is black and 0 is white, and each digit is a pixel of its own, so "010" is
  // three pixels and not one number.
  const uint8_t rgba[] = {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  EXPECT_TRUE(test::matchesRgba(decode(codecs::pnmCodec(), b), 3, 1, rgba));
}

}  // namespace
}  // namespace scenerist::imaging
