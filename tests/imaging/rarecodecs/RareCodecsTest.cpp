// The rarer decoders: files built here byte by byte from the format descriptions, and
// malformed files that must fail with an ImageError.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/support/ImageCompare.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

namespace fs = std::filesystem;

const char* const kFormats[] = {"eps"};

fs::path FixtureDir() { return fs::path(test::DataDir()) / "imaging" / "fixtures"; }

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = test::MakeTempDir() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string ErrorOf(const std::string& path) {
  try {
    ReadImage(path);
  } catch (const ImageError& e) {
    return e.what();
  }
  return "";
}

void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// --- EPS: a DOS binary header, the PostScript section, then a TIFF preview ---------------------

std::vector<uint8_t> DosEps(const std::vector<uint8_t>& tiff) {
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 32 24\nshowpage\n";
  std::vector<uint8_t> file(30, 0);
  file[0] = 0xC5, file[1] = 0xD0, file[2] = 0xD3, file[3] = 0xC6;
  PutLe32(file, 4, 30);
  PutLe32(file, 8, static_cast<uint32_t>(ps.size()));
  PutLe32(file, 20, tiff.empty() ? 0 : static_cast<uint32_t>(30 + ps.size()));
  PutLe32(file, 24, static_cast<uint32_t>(tiff.size()));
  file[28] = file[29] = 0xFF;  // no checksum
  file.insert(file.end(), ps.begin(), ps.end());
  file.insert(file.end(), tiff.begin(), tiff.end());
  return file;
}

TEST(Eps, ThePreviewIsDecodedByTheTiffReader) {
  const fs::path tiff = FixtureDir() / "tiff" / "rgb_lzw.tif";
  const std::string path = WriteTemp("drawing.eps", DosEps(ReadFile(tiff)));
  const Bitmap bitmap = ReadImage(path);
  EXPECT_TRUE(test::MatchesReference(bitmap, (FixtureDir() / "tiff" / "rgb_lzw_ref.png").string()));
  const ImageSize size = ReadImageSize(path);
  EXPECT_EQ(size.width, bitmap.width());
  EXPECT_EQ(size.height, bitmap.height());
}

TEST(Eps, WithoutAPreviewItSaysSo) {
  EXPECT_EQ(ErrorOf(WriteTemp("binary.eps", DosEps({}))), "This EPS file has no TIFF preview");
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 32 24\nshowpage\n";
  EXPECT_EQ(ErrorOf(WriteTemp("plain.eps", {ps.begin(), ps.end()})),
            "This EPS file has no TIFF preview");
}

// --- Malformed files: an ImageError and nothing else -------------------------------------------

std::vector<std::string> Crashers() {
  std::vector<std::string> list;
  for (const char* format : kFormats) {
    std::error_code ec;
    for (const auto& entry :
         fs::directory_iterator(fs::path(test::DataDir()) / "imaging" / "crashers" / format, ec))
      list.push_back(std::string(format) + "/" + entry.path().filename().string());
  }
  std::sort(list.begin(), list.end());
  return list;
}

std::string TestName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class RareCrasher : public ::testing::TestWithParam<std::string> {};

TEST_P(RareCrasher, FailsWithAnImageError) {
  const std::string path = test::DataDir() + "/imaging/crashers/" + GetParam();
  EXPECT_THROW(ReadImage(path), ImageError);
  EXPECT_THROW(ReadImageSize(path), ImageError);
}

INSTANTIATE_TEST_SUITE_P(Crashers, RareCrasher, ::testing::ValuesIn(Crashers()),
                         [](const auto& p) { return TestName(p.param); });

}  // namespace
}  // namespace scenerist::imaging
