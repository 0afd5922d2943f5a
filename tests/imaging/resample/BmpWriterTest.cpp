// The BMP writer: header, row order, the fourth byte, and a failed write keeping the old file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "BmpFile.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageError.h"
#include "support/TestEnv.h"

namespace scenerist::imaging {
namespace {

// Writes small patterned bitmaps with writeBmp32 into fresh temporary folders, then judges the
// result from the file's raw bytes, from a read back, or from the error raised. The raw checks go
// through get32 and get16, which put little-endian fields together byte by byte without a bounds
// check, so the file's size has to be settled first. Two tests also count the folder's entries,
// which shows up a leftover temporary file.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}

TEST(BmpWriter, HeaderRowsBottomUpAndOpaqueFourthByte) {
  // pattern gives alpha 255, which would hide a plain copy of the fourth byte; the loop changes it
  // to 0, 60, 120, 180, 240 across each row.
  Bitmap bm = test::pattern(5, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) bm.row(y)[x * 4 + 3] = uint8_t(x * 60);  // alpha 0 first
  const std::string path = test::makeTempDir() + "/out.bmp";
  writeBmp32(bm, path);
  const std::vector<uint8_t> b = test::readFileBytes(path);

  // 54 header bytes plus 60 of pixels is 114. A wrong size ends the test here, before the
  // unchecked reads below.
  ASSERT_EQ(b.size(), 54u + 5 * 3 * 4);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(get32(b, 2), b.size());
  EXPECT_EQ(get32(b, 10), 54u);  // pixel data offset
  EXPECT_EQ(get32(b, 14), 40u);  // BITMAPINFOHEADER
  EXPECT_EQ(get32(b, 18), 5u);
  EXPECT_EQ(int32_t(get32(b, 22)), 3);  // positive height: bottom-up
  EXPECT_EQ(get16(b, 26), 1);
  EXPECT_EQ(get16(b, 28), 32);
  EXPECT_EQ(get32(b, 30), 0u);  // uncompressed
  EXPECT_EQ(get32(b, 34), 5u * 3 * 4);
  for (uint32_t fileRow = 0; fileRow < 3; ++fileRow)
    for (uint32_t x = 0; x < 5; ++x) {
      const uint8_t* p = b.data() + 54 + (fileRow * 5 + x) * 4;
      const uint8_t* want = bm.row(2 - fileRow) + x * 4;
      EXPECT_EQ(p[0], want[0]);
      EXPECT_EQ(p[1], want[1]);
      EXPECT_EQ(p[2], want[2]);
      EXPECT_EQ(p[3], 255);
    }
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(
                std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()), {}),
            1);
}

TEST(BmpWriter, OverwritesAnExistingFile) {
  const std::string path = test::makeTempDir() + "/out.bmp";
  writeBmp32(test::pattern(40, 30), path);
  writeBmp32(test::pattern(7, 2, 9), path);
  EXPECT_TRUE(test::samePixels(test::readBmpFile(path), test::pattern(7, 2, 9)));
}

// A file size limit makes the write itself fail half way (root ignores permissions, not this).
TEST(BmpWriter, FailedWriteLeavesOldFileWhole) {
  const std::string dir = test::makeTempDir();
  const std::string path = dir + "/Scenerist Wallpaper.bmp";
  writeBmp32(test::pattern(16, 16), path);
  const std::vector<uint8_t> before = test::readFileBytes(path);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
  // writer can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops, so it can be raised again without privileges. The 512 x 512 picture
  // needs 1,048,576 pixel bytes against 65,536 allowed.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(writeBmp32(test::pattern(512, 512), path), ImageError);
  // Limit and signal handling belong to the whole process, so both are put back before anything
  // else runs.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(test::readFileBytes(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST(BmpWriter, MissingFolderRaisesWithTheReason) {
  try {
    writeBmp32(test::pattern(2, 2), test::makeTempDir() + "/no/such/out.bmp");
    FAIL() << "no error";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
  }
}

}  // namespace
}  // namespace scenerist::imaging
