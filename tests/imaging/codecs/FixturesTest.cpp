// Every committed fixture decodes to its reference image, pixel for pixel or within a stated
// tolerance; the size-only read agrees with the decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "imaging/ImageReader.h"
#include "imaging/support/ImageCompare.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

// Where two independent decoders may round differently; everything else must be exact.
const std::map<std::string, int>& tolerances() {
  static const std::map<std::string, int> table = {
      {"tiff/grey16_lzw.tif", 1},  // libtiff takes the high byte, ImageMagick rounds
      {"tiff/cmyk_lzw.tif", 1},    // the two turn CMYK into RGB with their own rounding
      // Profiles: lcms2's 8-bit transform against transicc's floating point.
      {"png/adobe_rgb.png", 1},
      {"jpeg/adobe_rgb.jpg", 1},
      {"tiff/adobe_rgb.tif", 1},
      {"webp/adobe_rgb.webp", 1},
      {"jxl/adobe_rgb.jxl", 1},
      {"avif/adobe_rgb.avif", 1},
      {"avif/display_p3.avif", 1},
      // 10 and 12 bits: the reader rounds to 8 bits, avifdec's 8-bit output may differ by one.
      {"avif/depth10.avif", 1},
      {"avif/depth12.avif", 1},
  };
  return table;
}

struct Fixture {
  std::string name;  // "png/rgb8.png"
  int tolerance;
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

std::vector<Fixture> fixtures() {
  std::vector<Fixture> list;
  const fs::path root = fs::path(test::dataDir()) / "imaging" / "fixtures";
  for (const char* format : {"jpeg", "png", "gif", "tiff", "webp", "avif", "heif", "jxl", "svg"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / format, ec)) {
      const std::string file = entry.path().filename().string();
      if (file.ends_with("_ref.png")) continue;
      const std::string name = std::string(format) + "/" + file;
      const auto it = tolerances().find(name);
      list.push_back({name, it == tolerances().end() ? 0 : it->second});
    }
  }
  std::sort(list.begin(), list.end(),
            [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return list;
}

std::string pathOf(const std::string& name) {
  return test::dataDir() + "/imaging/fixtures/" + name;
}

class FixtureDecode : public ::testing::TestWithParam<Fixture> {};

TEST_P(FixtureDecode, MatchesTheReference) {
  const std::string path = pathOf(GetParam().name);
  const std::string reference = fs::path(path).replace_extension().string() + "_ref.png";
  const Bitmap bitmap = readImage(path);
  EXPECT_TRUE(test::matchesReference(bitmap, reference, GetParam().tolerance));
  const ImageSize size = readImageSize(path);
  EXPECT_EQ(size.width, bitmap.width());
  EXPECT_EQ(size.height, bitmap.height());
}

INSTANTIATE_TEST_SUITE_P(fixtures, FixtureDecode, ::testing::ValuesIn(fixtures()),
                         [](const auto& param) {
                           std::string name = param.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace scenerist::imaging
