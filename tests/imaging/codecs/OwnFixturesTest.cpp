// Our own decoders against the fixtures ImageMagick wrote, every format in one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "imaging/ImageReader.h"
#include "imaging/support/ImageCompare.h"
#include "imaging/support/TestFiles.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

using test::testName;

// Checks each listed format by decoding its fixtures through readImage and comparing them with the
// PNG references beside them. fixtures() scans one directory per format name and pairs each file
// with its tolerance; that list feeds the parameterised test. The scan passes over a directory it
// can't open, so CoverEveryFormat calls fixtures() again and counts the distinct formats found. A
// name added here therefore needs a directory of the same name with at least one fixture in it.
const char* const kFormats[] = {"bmp", "ico", "pnm", "tga", "pcx", "sgi", "psd"};

fs::path fixtureDir() { return fs::path(test::dataDir()) / "imaging" / "fixtures"; }

// --- Fixtures written by ImageMagick, each beside its reference ------------------------------

struct Fixture {
  std::string name;  // "tga/32x24_rgb24_rle.tga"
  int tolerance;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

std::vector<Fixture> fixtures() {
  // ImageMagick reads 5- and 6-bit fields back by shifting, we round to nearest.
  const std::map<std::string, int> tolerances = {{"bmp/32x24_rgb555.bmp", 1},
                                                 {"bmp/32x24_rgb565.bmp", 1}};
  std::vector<Fixture> list;
  for (const char* format : kFormats) {
    // With an error_code the iterator of a missing directory is simply empty, where the other
    // overload would throw while the tests are being registered.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fixtureDir() / format, ec)) {
      const std::string file = entry.path().filename().string();
      // References share the directory with the fixtures and would otherwise be listed as inputs
      // themselves.
      if (file.ends_with("_ref.png")) continue;
      const std::string name = std::string(format) + "/" + file;
      const auto it = tolerances.find(name);
      list.push_back({name, it == tolerances.end() ? 0 : it->second});
    }
  }
  // Directory order is unspecified; sorting keeps the order of the tests the same on each machine.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return list;
}

class OwnFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(OwnFixture, MatchesTheReference) {
  const fs::path path = fixtureDir() / GetParam().name;
  // Dropping the extension first turns "tga/32x24_rgb24_rle.tga" into
  // "tga/32x24_rgb24_rle_ref.png", so two fixtures that differ only in extension would share a
  // reference.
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

}  // namespace
}  // namespace scenerist::imaging
