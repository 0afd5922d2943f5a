// The reader around the decoders: choosing by extension, file errors, reduced decodes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "imaging/FormatTable.h"
#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "imaging/support/ImageCompare.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  return test::dataDir() + "/imaging/fixtures/" + name;
}

std::string readError(const std::string& path) {
  try {
    readImage(path);
    return "";
  } catch (const ImageError& e) {
    return e.what();
  }
}

std::string copyAs(const std::string& from, const std::string& name) {
  const std::string to = test::makeTempDir() + "/" + name;
  fs::copy_file(from, to);
  return to;
}

TEST(ImageReader, FileProblemsReadPlainly) {
  const std::string dir = test::makeTempDir();
  EXPECT_EQ(readError(dir + "/missing.png"), "Cannot open the file: No such file or directory");
  std::ofstream(dir + "/empty.gif").flush();
  EXPECT_EQ(readError(dir + "/empty.gif"), "The file is empty");
  fs::create_directory(dir + "/folder.jpg");
  EXPECT_EQ(readError(dir + "/folder.jpg"), "This is a folder, not an image file");
  ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(readError(dir + "/pipe.png"), "This is not a regular file");
  EXPECT_EQ(readError(dir + "/notes.txt"), "Unknown image file type: .txt");
  EXPECT_EQ(readError(dir + "/no.dots/README"),
            "The file name has no extension to tell its image type");
}

TEST(ImageReader, ExtensionsInAnyCaseChooseTheDecoder) {
  const Bitmap bitmap = readImage(copyAs(Fixture("png/rgb8.png"), "Photo.PnG"));
  EXPECT_TRUE(test::matchesReference(bitmap, Fixture("png/rgb8_ref.png")));
}

// Web downloads often carry the wrong extension; the content's signature wins between the
// library formats.
TEST(ImageReader, APngNamedJpgStillReads) {
  const Bitmap bitmap = readImage(copyAs(Fixture("png/rgb8.png"), "photo.jpg"));
  EXPECT_TRUE(test::matchesReference(bitmap, Fixture("png/rgb8_ref.png")));
  const ImageSize size = readImageSize(copyAs(Fixture("gif/plain.gif"), "photo.tif"));
  EXPECT_EQ(size.width, 37u);
}

// Large files are mapped, or read in pieces for PNG; what follows the image does not matter.
TEST(ImageReader, ALargeFileReadsWhateverFollowsTheImage) {
  for (const char* name : {"png/rgb8", "jpeg/baseline_420"}) {
    const std::string file = Fixture(name + std::string(name[0] == 'p' ? ".png" : ".jpg"));
    const std::string path = copyAs(file, "large" + file.substr(file.size() - 4));
    std::ofstream(path, std::ios::app) << std::string(1 << 20, 'x');
    EXPECT_TRUE(test::matchesReference(readImage(path), Fixture(name + std::string("_ref.png"))))
        << name;
  }
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string writeTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  const std::string path = test::makeTempDir() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

// The PNG with a large private chunk after its header, so that everything else lies past
// the part the reader takes in at once and comes in the pieces libpng asks for.
std::vector<uint8_t> withLargeChunkFirst(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> chunk(12 + 300 * 1024, 0);
  const uint32_t length = uint32_t(chunk.size() - 12);
  for (int i = 0; i < 4; ++i) chunk[i] = uint8_t(length >> (24 - 8 * i));
  std::memcpy(&chunk[4], "prVt", 4);
  const uint32_t crc = crc32(&chunk[4], length + 4);
  for (int i = 0; i < 4; ++i) chunk[chunk.size() - 4 + i] = uint8_t(crc >> (24 - 8 * i));
  constexpr size_t kHeaderEnd = 33;  // signature and header
  std::vector<uint8_t> out(png.size() + chunk.size());
  std::memcpy(out.data(), png.data(), kHeaderEnd);
  std::memcpy(out.data() + kHeaderEnd, chunk.data(), chunk.size());
  std::memcpy(out.data() + kHeaderEnd + chunk.size(), png.data() + kHeaderEnd,
              png.size() - kHeaderEnd);
  return out;
}

TEST(ImageReader, DamageInALargePngIsStillFound) {
  const std::vector<uint8_t> large = withLargeChunkFirst(Bytes(Fixture("png/rgb8.png")));
  const std::string_view text(reinterpret_cast<const char*>(large.data()), large.size());
  const size_t imageData = text.find("IDAT", 33 + 12 + 300 * 1024) - 4;
  // Cut inside the image data.
  const std::vector<uint8_t> cut(large.begin(), large.begin() + imageData + 100);
  EXPECT_EQ(readError(writeTemp(cut, "cut.png")), "The file ends before the image data");
  // One changed byte of image data: the chunk's check sum no longer matches.
  std::vector<uint8_t> changed = large;
  changed[imageData + 20] ^= 0x10;
  EXPECT_TRUE(readError(writeTemp(changed, "changed.png")).starts_with("Damaged PNG file"));
}

// The JPEG with five full comment segments after its start marker, so that its header and
// image data lie past the part the reader takes in at once.
std::vector<uint8_t> withLargeCommentsFirst(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < 5; ++i) {
    out.insert(out.end(), {0xFF, 0xFE, 0xFF, 0xFF});
    out.insert(out.end(), 65533, uint8_t('c'));
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Large files come in the pieces the library asks for: PNG's plain rows, interlaced passes and
// an animation whose first frame lies past the padding; JPEG's sequential and progressive scans
// and an orientation found past the comments.
TEST(ImageReader, ALargeFileIsReadInPieces) {
  struct Case {
    const char* name;
    const char* extension;
    std::vector<uint8_t> (*pad)(const std::vector<uint8_t>&);
  };
  for (const Case c : {Case{"png/rgb8", ".png", withLargeChunkFirst},
                       Case{"png/interlaced_rgba8", ".png", withLargeChunkFirst},
                       Case{"png/animated_hidden_default", ".png", withLargeChunkFirst},
                       Case{"jpeg/baseline_420", ".jpg", withLargeCommentsFirst},
                       Case{"jpeg/progressive", ".jpg", withLargeCommentsFirst},
                       Case{"jpeg/exif_orientation_6", ".jpg", withLargeCommentsFirst}}) {
    SCOPED_TRACE(c.name);
    const std::string path = writeTemp(c.pad(Bytes(Fixture(c.name + std::string(c.extension)))),
                                       std::string("large") + c.extension);
    const Bitmap bitmap = readImage(path);
    EXPECT_TRUE(test::matchesReference(bitmap, Fixture(c.name + std::string("_ref.png")), 1));
    const ImageSize size = readImageSize(path);
    EXPECT_EQ(size.width, bitmap.width());
    EXPECT_EQ(size.height, bitmap.height());
    const Bitmap reduced = readImage(path, DecodeOptions{bitmap.width() / 4, bitmap.height() / 4});
    EXPECT_GE(reduced.width(), bitmap.width() / 4);
  }
}

TEST(ImageReader, ALargeJpegCutShortSaysSo) {
  const std::vector<uint8_t> large =
      withLargeCommentsFirst(Bytes(Fixture("jpeg/baseline_420.jpg")));
  const std::vector<uint8_t> cut(large.begin(), large.end() - 200);
  EXPECT_EQ(readError(writeTemp(cut, "cut.jpg")), "The file ends before the image data");
}

struct Reduced {
  const char* file;
  DecodeOptions want;
  uint32_t width, height;
};

class ReducedDecode : public ::testing::TestWithParam<Reduced> {};

// JPEG scales by eighths: the smallest scale still at least the wanted size on both axes.
TEST_P(ReducedDecode, GivesTheSmallestImageAtLeastTheWantedSize) {
  const Reduced& r = GetParam();
  const Bitmap bitmap = readImage(Fixture(r.file), r.want);
  EXPECT_EQ(bitmap.width(), r.width);
  EXPECT_EQ(bitmap.height(), r.height);
}

INSTANTIATE_TEST_SUITE_P(
    ImageReader, ReducedDecode,
    ::testing::Values(Reduced{"jpeg/baseline_420.jpg", {0, 0}, 37, 23},
                      Reduced{"jpeg/baseline_420.jpg", {1, 1}, 5, 3},
                      Reduced{"jpeg/baseline_420.jpg", {10, 6}, 10, 6},
                      Reduced{"jpeg/baseline_420.jpg", {10, 7}, 14, 9},
                      Reduced{"jpeg/baseline_420.jpg", {0, 20}, 33, 21},
                      Reduced{"jpeg/baseline_420.jpg", {500, 500}, 37, 23},
                      Reduced{"jpeg/progressive.jpg", {10, 6}, 10, 6},
                      Reduced{"jpeg/cmyk_adobe_ycck.jpg", {10, 6}, 10, 6},
                      // Stored 37 x 23, shown 23 x 37: the wish applies to the upright image.
                      Reduced{"jpeg/exif_orientation_6.jpg", {6, 10}, 6, 10},
                      // Other formats may give the full image.
                      Reduced{"png/rgb8.png", {10, 6}, 37, 23}));

TEST(ImageReader, AReducedDecodeLooksLikeTheFullOne) {
  // The 1/8 decode is the average of each 8 x 8 block: close to a box-filtered full decode.
  const Bitmap full = readImage(Fixture("jpeg/baseline_444.jpg"));
  const Bitmap eighth = readImage(Fixture("jpeg/baseline_444.jpg"), DecodeOptions{1, 1});
  ASSERT_EQ(eighth.width(), 5u);
  for (int c = 0; c < 3; ++c) {
    uint32_t sum = 0;
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) sum += full.row(y)[x * 4 + c];
    EXPECT_NEAR(eighth.row(0)[c], sum / 64.0, 4.0) << "channel " << c;
  }
}

TEST(ImageReader, DecodesFromMemoryByExtension) {
  std::ifstream in(Fixture("gif/transparent.gif"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const Bitmap bitmap = decodeImage(ImageSource{bytes, {}}, "GIF");
  EXPECT_TRUE(test::matchesReference(bitmap, Fixture("gif/transparent_ref.png")));
  EXPECT_THROW(decodeImage(ImageSource{bytes, {}}, "xyz"), ImageError);
}

}  // namespace
}  // namespace scenerist::imaging
