// The format table gives exactly the accepted extensions, grouped by format.
#include <gtest/gtest.h>

#include <set>

#include "imaging/FormatTable.h"

namespace scenerist::imaging {
namespace {

// Checks the format table from two sides: the flat list of extensions with its order, and the
// lookup from an extension to its format. Lookups are compared by pointer, so extensions of one
// format must lead to the same table entry. A new format or extension has to be added to the
// expected list at its exact place.
TEST(FormatTable, RegistersTheFortyExtensionsThenTodaysFormatsInOrder) {
  const std::vector<std::string> expected = {
      "bmp", "ico",  "wmf", "emf",  "jfif", "jpg",  "jpe",  "jpeg", "rle", "dib", "win", "vst",
      "vda", "tga",  "icb", "tiff", "tif",  "fax",  "eps",  "pcx",  "pcc", "scr", "rpf", "rla",
      "sgi", "rgba", "rgb", "bw",   "psd",  "pdd",  "ppm",  "pgm",  "pbm", "cel", "pic", "pcd",
      "gif", "cut",  "psp", "png",  "webp", "avif", "heic", "heif", "jxl", "svg", "svgz"};
  EXPECT_EQ(registeredExtensions(), expected);

  // A multiset keeps duplicates, so an extension claimed by two formats fails here; the order
  // within the formats does not matter.
  std::multiset<std::string> fromFormats;
  for (const auto& f : formats()) fromFormats.insert(f.extensions.begin(), f.extensions.end());
  EXPECT_EQ(fromFormats, std::multiset<std::string>(expected.begin(), expected.end()));
}

TEST(FormatTable, FindsFormatByExtensionInAnyCase) {
  // Checked first because two failed lookups would both be null and compare equal below.
  ASSERT_NE(formatForExtension(".JPG"), nullptr);
  EXPECT_EQ(formatForExtension(".JPG"), formatForExtension("jpeg"));
  EXPECT_EQ(formatForExtension("Tga")->description, "Truevision Targa image");
  EXPECT_EQ(formatForExtension(""), nullptr);
  EXPECT_EQ(formatForExtension(".txt"), nullptr);
  EXPECT_EQ(formatForExtension("HEIC"), formatForExtension("heif"));
  EXPECT_EQ(formatForExtension(".SVGZ"), formatForExtension("svg"));
  EXPECT_NE(formatForExtension("avif"), formatForExtension("heic"));
  // Only the drawings are drawn at any size.
  for (const auto& f : formats())
    EXPECT_EQ(f.codec->scalable, f.description == "SVG drawing") << f.description;
}

}  // namespace
}  // namespace scenerist::imaging
