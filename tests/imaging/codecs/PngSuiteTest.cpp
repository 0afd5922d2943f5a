// PngSuite: every valid image decodes to its published pixels; every corrupt one fails cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "imaging/support/ImageCompare.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

// Runs the PngSuite images through readImage, split into two parameterised tests by file name.
// suiteFiles lists the names without extension, and each test builds its paths from such a name.
// Valid images are compared with pixel values that readExpected parses from the json directory,
// while corrupt ones have to throw an ImageError with a message.
fs::path suiteDir() { return fs::path(test::dataDir()) / "imaging" / "suites" / "pngsuite"; }

// Names starting with 'x' are the corrupt images, so the two values of the flag divide the
// directory between the tests with no file in both.
std::vector<std::string> suiteFiles(bool corrupt) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(suiteDir() / "png", ec)) {
    const std::string name = entry.path().stem().string();
    if ((name[0] == 'x') == corrupt) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The expected pixels: one flat JSON array of red, green, blue, alpha values, 8 or 16 bits.
std::vector<uint32_t> readExpected(const fs::path& file) {
  std::ifstream in(file);
  std::vector<uint32_t> values;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // -1 means that no number is being read, which keeps a real 0 apart from the gap between
  // numbers. Any non-digit ends a number, so the closing bracket is what stores the last one.
  int64_t value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (value >= 0) {
      values.push_back(static_cast<uint32_t>(value));
      value = -1;
    }
  }
  return values;
}

class PngSuiteValid : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteValid, DecodesToThePublishedPixels) {
  const std::string name = GetParam();
  const Bitmap bitmap = readImage((suiteDir() / "png" / (name + ".png")).string());
  // 16-bit images are compared with their 8-bit rendering; rounding may differ by one.
  fs::path expected = suiteDir() / "json" / (name + "_to8.json");
  int tolerance = 1;
  // Without a ready-made 8-bit rendering the plain values are used, and these must match exactly
  // unless they turn out to be 16-bit below.
  if (!fs::exists(expected)) {
    expected = suiteDir() / "json" / (name + ".json");
    tolerance = 0;
  }
  ASSERT_TRUE(fs::exists(expected)) << expected;
  const std::vector<uint32_t> values = readExpected(expected);
  // The array doesn't state its depth; a value above 255 shows that it holds 16-bit samples.
  const bool sixteen =
      std::any_of(values.begin(), values.end(), [](uint32_t v) { return v > 255; });
  std::vector<uint8_t> rgba;
  // The integer formula scales 0..65535 to 0..255 with rounding: 65535 gives 255, 32768 gives 128
  // and 257 gives 1. The largest product still fits in 32 bits.
  for (uint32_t v : values)
    rgba.push_back(static_cast<uint8_t>(sixteen ? (v * 255 + 32895) >> 16 : v));
  if (sixteen) tolerance = 1;
  EXPECT_TRUE(test::matchesRgba(bitmap, bitmap.width(), bitmap.height(), rgba, tolerance));
}

// The file name serves as the test name unchanged, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteValid, ::testing::ValuesIn(suiteFiles(false)),
                         [](const auto& param) { return param.param; });

class PngSuiteCorrupt : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteCorrupt, FailsWithAnImageError) {
  const std::string path = (suiteDir() / "png" / (GetParam() + ".png")).string();
  try {
    // An exception of another type isn't caught here and makes GoogleTest fail the test.
    readImage(path);
    ADD_FAILURE() << "decoded a corrupt file";
  } catch (const ImageError& e) {
    EXPECT_STRNE(e.what(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteCorrupt, ::testing::ValuesIn(suiteFiles(true)),
                         [](const auto& param) { return param.param; });

}  // namespace
}  // namespace scenerist::imaging
