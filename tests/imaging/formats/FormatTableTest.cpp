// The format table gives exactly the accepted extensions, grouped by format.
#include <gtest/gtest.h>

#include <set>

#include "imaging/FormatTable.h"

namespace scenerist::imaging {
namespace {

TEST(FormatTable, RegistersTheFortyExtensionsInOrder) {
  const std::vector<std::string> expected = {
      "bmp", "ico", "wmf", "emf",  "jfif", "jpg", "jpe", "jpeg", "rle", "dib",
      "win", "vst", "vda", "tga",  "icb",  "tiff", "tif", "fax", "eps", "pcx",
      "pcc", "scr", "rpf", "rla",  "sgi",  "rgba", "rgb", "bw",  "psd", "pdd",
      "ppm", "pgm", "pbm", "cel",  "pic",  "pcd", "gif", "cut", "psp", "png"};
  EXPECT_EQ(RegisteredExtensions(), expected);

  std::multiset<std::string> fromFormats;
  for (const auto& f : Formats()) fromFormats.insert(f.extensions.begin(), f.extensions.end());
  EXPECT_EQ(fromFormats, std::multiset<std::string>(expected.begin(), expected.end()));
}

TEST(FormatTable, FindsFormatByExtensionInAnyCase) {
  ASSERT_NE(FormatForExtension(".JPG"), nullptr);
  EXPECT_EQ(FormatForExtension(".JPG"), FormatForExtension("jpeg"));
  EXPECT_EQ(FormatForExtension("Tga")->description, "Truevision Targa image");
  EXPECT_EQ(FormatForExtension(""), nullptr);
  EXPECT_EQ(FormatForExtension(".txt"), nullptr);
}

}  // namespace
}  // namespace scenerist::imaging
