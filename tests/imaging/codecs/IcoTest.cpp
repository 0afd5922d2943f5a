// Icons: DIB and PNG entries, the AND mask and which image is chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "imaging/codecs/Codecs.h"
#include "imaging/support/Bytes.h"
#include "imaging/support/ImageCompare.h"
#include "imaging/support/TestFiles.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

fs::path fixtureDir() { return fs::path(test::dataDir()) / "imaging" / "fixtures"; }

using test::Bytes;
using test::decode;
using test::readFile;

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

}  // namespace
}  // namespace scenerist::imaging
