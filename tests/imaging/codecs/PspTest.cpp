// Paint Shop Pro against make_psp.py's files, and malformed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/ImageReader.h"
#include "imaging/support/ImageCompare.h"
#include "imaging/support/TestFiles.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

using test::errorOf;

// Checks Paint Shop Pro reading from both sides: good files must match their reference pictures,
// and damaged or unsupported ones must give an exact error text. pspFixtures() scans the fixture
// directory and feeds both the comparison test and a check that the file names cover the wanted
// features. The failing files are listed by hand with their messages, so a new one has to be added
// to that table as well as to the crashers directory.
fs::path data() { return fs::path(test::dataDir()) / "imaging"; }

// --- Paint Shop Pro ------------------------------------------------------------------------

// Every fixture against its reference; the JPEG-coded composite against the JPEG's own.
std::vector<std::string> pspFixtures() {
  std::vector<std::string> list;
  // No error_code is passed here, so a missing directory throws instead of giving an empty list.
  for (const auto& entry : fs::directory_iterator(data() / "fixtures" / "psp"))
    if (entry.path().extension() == ".psp") list.push_back(entry.path().stem().string());
  // The directory is read in no particular order; sorting gives the tests a stable one.
  std::sort(list.begin(), list.end());
  return list;
}

class PspFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(PspFixture, MatchesTheGeneratorsPicture) {
  const fs::path dir = data() / "fixtures" / "psp";
  const std::string path = (dir / (GetParam() + ".psp")).string();
  // This fixture has no reference of its own: its picture is that of the baseline JPEG fixture,
  // whose reference is used instead.
  const fs::path reference = GetParam() == "v8_jpeg_composite"
                                 ? data() / "fixtures" / "jpeg" / "baseline_444_ref.png"
                                 : dir / (GetParam() + "_ref.png");
  const Bitmap bitmap = readImage(path);
  EXPECT_TRUE(test::matchesReference(bitmap, reference.string()));
  // The size-only read has to report the same dimensions as the full decode.
  const ImageSize size = readImageSize(path);
  EXPECT_EQ(size.width, bitmap.width());
  EXPECT_EQ(size.height, bitmap.height());
}

// The file stem becomes the test name as it is, so a fixture name may contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PspFixture, ::testing::ValuesIn(pspFixtures()),
                         [](const auto& p) { return p.param; });

// Coverage is judged by file names alone: each part must occur somewhere in at least one name.
// Parts are looked up separately, so "v3_" and "_lz77" may be met by different files, and no
// combination is required. Renaming a fixture can make this fail.
TEST(Psp, FixturesCoverEveryVersionCompressionAndDepth) {
  const std::vector<std::string> names = pspFixtures();
  for (const char* part :
       {"v3_", "v4_", "v5_", "v6_", "v7_", "v8_", "_none", "_rle", "_lz77", "rgb24", "rgba", "pal1",
        "pal4", "pal8", "grey4", "grey8", "composite", "layer"}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.find(part) != n.npos;
    })) << part;
  }
}

// --- What must fail ------------------------------------------------------------------------

struct Expected {
  // Relative to the crashers directory, with the format's subdirectory in front.
  const char* file;
  // The complete message, compared for equality, so rewording an error in the reader means
  // changing it here too.
  const char* error;
};

// Makes GoogleTest show the file in its output in place of the two pointers' bytes.
void PrintTo(const Expected& e, std::ostream* out) { *out << e.file; }

class Malformed : public ::testing::TestWithParam<Expected> {};

TEST_P(Malformed, SaysWhatIsWrong) {
  EXPECT_EQ(errorOf((data() / "crashers" / GetParam().file).string()), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Crashers, Malformed,
    ::testing::Values(
        Expected{"psp/not_a_psp.psp", "Not a Paint Shop Pro file"},
        Expected{"psp/truncated_header.psp", "The file ends before the image data"},
        Expected{"psp/huge_dimensions.psp", "Image too large: 100000 x 100000 pixels"},
        Expected{"psp/lying_size.psp", "The file ends before the image data"},
        Expected{"psp/version_2.psp", "Unsupported Paint Shop Pro format version: 2"},
        Expected{"psp/depth_48.psp", "Unsupported Paint Shop Pro depth: 48 bits"},
        Expected{"psp/jpeg_layers.psp", "Unsupported Paint Shop Pro compression: 3"},
        Expected{"psp/no_raster_layer.psp", "This Paint Shop Pro file holds no raster image"},
        Expected{"psp/palette_missing.psp", "Damaged Paint Shop Pro file: the palette is missing"},
        Expected{"psp/index_past_palette.psp",
                 "Damaged Paint Shop Pro file: a colour index is past the palette"},
        Expected{"psp/blue_channel_missing.psp",
                 "Damaged Paint Shop Pro file: a colour channel is missing"},
        Expected{"psp/channel_overruns_layer.psp",
                 "Damaged Paint Shop Pro file: a block overruns the block that holds it"},
        Expected{"psp/rle_cut_short.psp", "Damaged Paint Shop Pro file: a channel ends early"},
        Expected{"psp/zlib_garbage.psp",
                 "Damaged Paint Shop Pro file: a channel's compressed data is corrupt"},
        Expected{"psp/tiny_layer_huge_canvas.psp",
                 "Damaged Paint Shop Pro file: the layer is tiny in a huge image"}),
    [](const auto& p) {
      std::string name = p.param.file;
      // GoogleTest accepts only letters, digits and underscores in test names, so
      // "psp/lying_size.psp" becomes "psp_lying_size_psp". The cast is needed because isalnum is
      // undefined for negative char values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace scenerist::imaging
