// Today's formats beyond their fixtures: reduced decodes, files named for another format,
// and the drawing work an SVG may ask for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/LibraryFormats.h"
#include "imaging/support/ImageCompare.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  return test::dataDir() + "/imaging/fixtures/" + name;
}

// The program recognises these files and knows how each is read without loading the module;
// what it knows must be what the module's decoders are, or a file would be read the wrong way.
TEST(ModernFormats, TheProgramsStandInsAgreeWithTheModulesDecoders) {
  const struct {
    const Codec* standIn;
    const char* fixture;
  } cases[] = {{codecs::avifCodec(), "avif/yuv420.avif"},
               {codecs::heifCodec(), "heif/photo.heic"},
               {codecs::jxlCodec(), "jxl/lossless.jxl"},
               {codecs::svgCodec(), "svg/shapes.svg"}};
  std::vector<std::vector<uint8_t>> heads;
  for (const auto& c : cases) {
    std::ifstream in(fixture(c.fixture), std::ios::binary);
    std::vector<uint8_t> head(64);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    heads.push_back(head);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standIn->name);
    std::string error;
    const Codec* module = codecs::moduleCodec(c.standIn->name, &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_STREQ(module->name, c.standIn->name);
    EXPECT_EQ(module->readsInPieces, c.standIn->readsInPieces);
    EXPECT_EQ(module->scalable, c.standIn->scalable);
    EXPECT_EQ(module->decodeRows == nullptr, c.standIn->decodeRows == nullptr);
    // Both recognise the same files (an AVIF file is also a HEIF one by its brands).
    for (size_t i = 0; i < heads.size(); ++i)
      EXPECT_EQ(module->sniff(heads[i]), c.standIn->sniff(heads[i])) << cases[i].fixture;
    EXPECT_TRUE(c.standIn->sniff(heads[static_cast<size_t>(&c - cases)]));
  }
  std::string error;
  EXPECT_EQ(codecs::moduleCodec("PNG", &error), nullptr);
  EXPECT_EQ(error, "the module has no PNG reader");
}

// A WebP or HEIC saved as .jpg, common from the web and phones, is read as what it holds.
TEST(ModernFormats, FilesNamedForAnotherFormatAreReadAsWhatTheyHold) {
  const std::string dir = test::makeTempDir();
  const struct {
    const char* fixture;
    const char* renamed;
    int tolerance;
  } cases[] = {{"webp/lossless.webp", "photo.jpg", 0},
               {"heif/photo.heic", "photo.png", 0},
               {"avif/yuv444.avif", "photo.webp", 1},
               {"jxl/lossless.jxl", "photo.tif", 0},
               {"png/rgb8.png", "photo.webp", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = dir + "/" + c.renamed;
    fs::remove(path);
    fs::copy_file(fixture(c.fixture), path);
    const std::string reference =
        fs::path(fixture(c.fixture)).replace_extension().string() + "_ref.png";
    EXPECT_TRUE(test::matchesReference(readImage(path), reference, c.tolerance));
  }
}

// WebP scales while decoding: a thumbnail's decode is smaller but never below what it asks.
TEST(ModernFormats, WebpDecodesReducedButAtLeastTheSizeAsked) {
  const struct {
    const char* file;
    uint32_t minWidth, minHeight;
    uint32_t width, height;
  } cases[] = {{"webp/lossy.webp", 0, 0, 37, 23},
               {"webp/lossy.webp", 16, 16, 26, 16},
               {"webp/lossy.webp", 30, 4, 30, 19},
               {"webp/lossy.webp", 100, 100, 37, 23},
               // Turned by its EXIF orientation: the asked size is of the upright picture.
               {"webp/exif_orientation_6.webp", 10, 30, 19, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.minWidth));
    const Bitmap bm = readImage(fixture(c.file), DecodeOptions{c.minWidth, c.minHeight});
    EXPECT_EQ(bm.width(), c.width);
    EXPECT_EQ(bm.height(), c.height);
  }
}

// Formats without a cheap reduced decode give their whole picture, upright, for any asked size.
TEST(ModernFormats, OtherFormatsGiveTheirWholePictureForAReducedDecode) {
  for (const char* file : {"avif/irot_90.avif", "heif/photo.heic", "jxl/lossy.jxl"}) {
    SCOPED_TRACE(file);
    const ImageSize size = readImageSize(fixture(file));
    const Bitmap bm = readImage(fixture(file), DecodeOptions{8, 8});
    EXPECT_EQ(bm.width(), size.width);
    EXPECT_EQ(bm.height(), size.height);
  }
  EXPECT_EQ(readImageSize(fixture("avif/irot_90.avif")).width, 23u);
}

// librsvg cannot be stopped once it draws: the work is weighed first. Three hundred full-size
// blurs are refused at a wallpaper's size but drawn as a thumbnail.
TEST(ModernFormats, SvgAskingForTooMuchWorkIsRefusedBeforeDrawing) {
  std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\"><defs>"
      "<filter id=\"b\"><feGaussianBlur stdDeviation=\"50\"/></filter></defs>";
  for (int i = 0; i < 300; ++i)
    text +=
        "<rect x=\"" + std::to_string(i) + "\" width=\"4000\" height=\"4000\" filter=\"url(#b)\"/>";
  text += "</svg>\n";
  const std::string path = test::makeTempDir() + "/blurs.svg";
  std::ofstream(path) << text;
  try {
    readImage(path);
    ADD_FAILURE() << "drawn";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "SVG drawing too complex to draw in time");
    EXPECT_TRUE(isResourceError(e));
  }
  const Bitmap thumbnail = readImage(path, DecodeOptions{32, 32});
  EXPECT_EQ(thumbnail.width(), 32u);
  EXPECT_EQ(readImageSize(path).width, 4000u);
}

}  // namespace
}  // namespace scenerist::imaging
