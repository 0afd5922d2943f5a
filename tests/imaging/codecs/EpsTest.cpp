// EPS: the TIFF preview of a DOS binary header, or the error when there is none.
#include <gtest/gtest.h>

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
using test::putLe32;
using test::readFile;
using test::writeTemp;

// Builds EPS files in memory and checks that the reader shows the TIFF preview inside them. dosEps
// joins header, PostScript and TIFF; the PostScript draws nothing, so matching pixels can only
// come from the preview. The other test covers files that have none.
fs::path fixtureDir() { return fs::path(test::dataDir()) / "imaging" / "fixtures"; }

// --- EPS: a DOS binary header, the PostScript section, then a TIFF preview ---------------------

std::vector<uint8_t> dosEps(const std::vector<uint8_t>& tiff) {
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 32 24\nshowpage\n";
  std::vector<uint8_t> file(30, 0);
  file.reserve(30 + ps.size() + tiff.size());
  file[0] = 0xC5, file[1] = 0xD0, file[2] = 0xD3, file[3] = 0xC6;
  // Offsets count from the start of the file: the PostScript follows the 30-byte header and the
  // TIFF follows the PostScript. With an empty `tiff` both its offset and its length are 0.
  putLe32(file, 4, 30);
  putLe32(file, 8, static_cast<uint32_t>(ps.size()));
  putLe32(file, 20, tiff.empty() ? 0 : static_cast<uint32_t>(30 + ps.size()));
  putLe32(file, 24, static_cast<uint32_t>(tiff.size()));
  file[28] = file[29] = 0xFF;  // no checksum
  file.insert(file.end(), ps.begin(), ps.end());
  file.insert(file.end(), tiff.begin(), tiff.end());
  return file;
}

TEST(Eps, ThePreviewIsDecodedByTheTiffReader) {
  const fs::path tiff = fixtureDir() / "tiff" / "rgb_lzw.tif";
  const std::string path = writeTemp("drawing.eps", dosEps(readFile(tiff)));
  const Bitmap bitmap = readImage(path);
  EXPECT_TRUE(test::matchesReference(bitmap, (fixtureDir() / "tiff" / "rgb_lzw_ref.png").string()));
  // The size-only read must find the preview too and agree with the decoded picture.
  const ImageSize size = readImageSize(path);
  EXPECT_EQ(size.width, bitmap.width());
  EXPECT_EQ(size.height, bitmap.height());
}

TEST(Eps, WithoutAPreviewItSaysSo) {
  EXPECT_EQ(errorOf(writeTemp("binary.eps", dosEps({}))), "This EPS file has no TIFF preview");
  // The same PostScript without the binary header must give the same message.
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 32 24\nshowpage\n";
  EXPECT_EQ(errorOf(writeTemp("plain.eps", {ps.begin(), ps.end()})),
            "This EPS file has no TIFF preview");
}

}  // namespace
}  // namespace scenerist::imaging
