// Malformed files fail with an ImageError and nothing else; the common faults read plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

// Feeds damaged image files to the reader at two levels of strictness. crasherFiles lists the
// folder tree, and each path in it becomes a Crasher case, which asks only that the read ends in
// an ImageError. CrasherText takes a chosen set and pins the exact message and whether a limit
// caused it. Both go through readError, which turns an ImageError into text and lets any other
// exception escape, so a wrong exception type fails the test.
fs::path crashersDir() { return fs::path(test::dataDir()) / "imaging" / "crashers"; }

// An empty answer means the file decoded. `resource` is written only when an ImageError was
// caught, so after a successful read it still holds the caller's value.
std::string readError(const fs::path& path, bool* resource = nullptr) {
  try {
    const Bitmap bitmap = readImage(path.string());
    return "";
  } catch (const ImageError& e) {
    if (resource) *resource = isResourceError(e);
    return e.what();
  }
}

// gtest takes only letters, digits and underscores in a case name: "png/not_a_png.png" becomes
// "png_not_a_png_png". Paths that differ only in punctuation would get the same name, which gtest
// refuses.
std::string testName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Every file in every format's folder, as "<format>/<file>".
std::vector<std::string> crasherFiles() {
  std::vector<std::string> list;
  // Without an error_code argument a missing folder throws here instead of giving an empty list.
  for (const auto& entry : fs::recursive_directory_iterator(crashersDir())) {
    if (entry.is_regular_file())
      list.push_back(fs::relative(entry.path(), crashersDir()).generic_string());
  }
  // Directory order is unspecified; sorting keeps the order of the cases the same on every
  // machine.
  std::sort(list.begin(), list.end());
  return list;
}

// Crasher has one case per file found, so a nearly empty folder would pass almost unnoticed
// without this count. It is taken over all folders together.
TEST(Crashers, EveryFormatHasItsMalformedFiles) { EXPECT_GT(crasherFiles().size(), 30u); }

class Crasher : public ::testing::TestWithParam<std::string> {};

TEST_P(Crasher, FailsWithAnImageError) {
  const std::string path = (crashersDir() / GetParam()).string();
  EXPECT_FALSE(readError(path).empty()) << path << " decoded";
  // The read with options must reject the file too, not only the plain read.
  EXPECT_THROW(readImage(path, DecodeOptions{16, 16}), ImageError);
  // The size-only read may succeed on a damaged body, but must not fail otherwise.
  try {
    // The size itself is not checked. An exception other than ImageError passes the handler below
    // and fails the test.
    readImageSize(path);
  } catch (const ImageError&) {
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Crasher, ::testing::ValuesIn(crasherFiles()),
                         [](const auto& p) { return testName(p.param); });

// `file` is relative to the crashers folder, and `error` is the whole message, not a part of it.
struct Expected {
  const char* file;
  const char* error;
  bool limit = false;  // our limits, not the file, stopped the read
};

class CrasherText : public ::testing::TestWithParam<Expected> {};

TEST_P(CrasherText, SaysWhatIsWrong) {
  // Starts as the opposite of the expected value, so the last check passes only if readError
  // really set it. For a row with limit true it starts false, and stays false if the file decodes.
  bool resource = !GetParam().limit;
  EXPECT_EQ(readError(crashersDir() / GetParam().file, &resource), GetParam().error);
  EXPECT_EQ(resource, GetParam().limit);
}

// Cases are named after their file, so a file can have only one row here.
INSTANTIATE_TEST_SUITE_P(
    Crashers, CrasherText,
    ::testing::Values(
        Expected{"png/huge_dimensions.png", "Image too large: 100000 x 100000 pixels", true},
        Expected{"jpeg/huge_dimensions.jpg", "Image too large: 65535 x 65535 pixels", true},
        Expected{"gif/huge_dimensions.gif", "Image too large: 65535 x 65535 pixels", true},
        Expected{"tiff/huge_dimensions.tif", "Image too large: 100000 x 100000 pixels", true},
        // Sizes within the limits that the file cannot hold fail before the bitmap exists.
        Expected{"png/size_beyond_the_data.png", "The file ends before the image data"},
        Expected{"jpeg/size_beyond_the_data.jpg", "The file ends before the image data"},
        Expected{"tiff/size_beyond_the_data.tif", "The file ends before the image data"},
        Expected{"png/truncated_in_image_data.png", "The file ends before the image data"},
        Expected{"jpeg/truncated_in_scan.jpg", "The file ends before the image data"},
        Expected{"gif/truncated_in_image_data.gif", "The file ends before the image data"},
        Expected{"tiff/jpeg2000_compression.tif", "Unsupported TIFF compression: JPEG 2000"},
        Expected{"png/not_a_png.png", "Not a PNG file"},
        Expected{"jpeg/not_a_jpeg.jpg", "Not a JPEG file"},
        Expected{"gif/not_a_gif.gif", "Not a GIF file"},
        Expected{"tiff/not_a_tiff.tif", "Not a TIFF file"},
        Expected{"webp/huge_dimensions.webp", "Image too large: 66000 x 60000 pixels", true},
        Expected{"avif/dimensions_past_the_pixel_limit.avif",
                 "Image too large: 30000 x 30000 pixels", true},
        Expected{"heif/huge_dimensions.heic", "Image too large: more than 65535 pixels on a side",
                 true},
        Expected{"svg/huge_dimensions.svg", "Image too large: 100000 x 100000 pixels", true},
        Expected{"svg/compression_bomb.svgz", "SVG too large: more than 64 MB of text", true},
        Expected{"webp/truncated_in_image_data.webp", "The file ends before the image data"},
        Expected{"avif/truncated_in_image_data.avif", "The file ends before the image data"},
        Expected{"heif/truncated_in_image_data.heic", "The file ends before the image data"},
        Expected{"jxl/lossless_truncated.jxl", "The file ends before the image data"},
        Expected{"svg/truncated_compression.svgz", "The file ends before the image data"},
        Expected{"webp/not_a_webp.webp", "Not a WebP file"},
        Expected{"avif/not_an_avif.avif", "Not an AVIF file"},
        Expected{"heif/not_an_heif.heic", "Not a HEIF file"},
        Expected{"jxl/not_a_jxl.jxl", "Not a JPEG XL file"},
        Expected{"svg/not_an_svg.svg", "Not an SVG file"},
        Expected{"svg/no_size.svg", "Unsupported SVG without a size or a viewBox"}),
    [](const auto& param) { return testName(param.param.file); });

}  // namespace
}  // namespace scenerist::imaging
