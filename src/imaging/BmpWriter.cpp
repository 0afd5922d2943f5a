// Writes 32-bit BMP files through a temporary file renamed over the target.
#include "imaging/BmpWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "imaging/ImageError.h"

namespace scenerist::imaging {
namespace {

// Streams an image into a BMP file in bands, so a caller need not hold all of it at once. The
// constructor creates a temporary file beside the target and writes the header, writeRows puts
// each band at its place in the bottom-up layout, and commit renames the finished file over the
// target. Until that rename the target is untouched, and a writer destroyed without a commit
// removes its temporary file. writeBmp32 runs the whole sequence for a bitmap already in memory.
constexpr size_t kHeaderBytes = 14 + 40;

// Low byte first whatever the host's byte order: 0x0102 is stored as 02 01.
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw ImageError("Could not " + what + " \"" + path + "\": " + std::strerror(err));
}

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. The explicit
// offset leaves bands free to arrive in any order.
void writeAll(int fd, const uint8_t* p, size_t n, uint64_t offset, const std::string& path) {
  while (n > 0) {
    const ssize_t k = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (k < 0) {
      if (errno == EINTR) continue;
      fail("write", path, errno);
    }
    p += k;
    n -= size_t(k);
    offset += uint64_t(k);
  }
}

// Rows per write: about a megabyte.
uint32_t rowsPerChunk(uint32_t width, uint32_t height) {
  // At 1,920 pixels a row has 7,680 bytes, which gives 136 rows. The height must be at least 1 for
  // the clamp's range to be valid; the constructor rejects zero first.
  return uint32_t(std::clamp<size_t>((1u << 20) / (size_t{width} * 4), 1, height));
}

}  // namespace

BmpFileWriter::BmpFileWriter(const std::string& path, uint32_t width, uint32_t height)
    : path_(path), width_(width), height_(height) {
  if (width == 0 || height == 0)
    throw ImageError("Cannot write an empty image to \"" + path + "\"");
  const size_t rowBytes = size_t{width} * 4;
  const uint64_t imageBytes = uint64_t{rowBytes} * height;
  // The header stores the file size in 32 bits.
  if (imageBytes + kHeaderBytes > 0xFFFFFFFFull)
    throw ImageError("The image is too large for a BMP file");

  uint8_t header[kHeaderBytes] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, uint32_t(imageBytes + kHeaderBytes));
  put32(header + 10, uint32_t(kHeaderBytes));
  put32(header + 14, 40);
  put32(header + 18, width);
  put32(header + 22, height);  // positive: rows bottom-up
  put16(header + 26, 1);
  put16(header + 28, 32);
  put32(header + 30, 0);  // BI_RGB
  put32(header + 34, uint32_t(imageBytes));
  put32(header + 38, 2835);  // 72 dpi
  put32(header + 42, 2835);

  // Same folder as the target, so the rename cannot cross file systems.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  // Fills in the X's in place, so pattern then holds the real name: "/a/b.bmp" gets a hidden
  // neighbour "/a/.b.bmp." plus six characters.
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) fail("create a file beside", path, errno);
  temp_ = pattern;
  ::fchmod(fd_, 0644);  // mkstemp makes it private; desktops may read it as another user
  // No destructor runs for an object whose constructor throws, so a failed header write cleans up
  // here.
  try {
    writeAll(fd_, header, kHeaderBytes, 0, path_);
  } catch (...) {
    ::close(fd_);
    ::unlink(temp_.c_str());
    throw;
  }
  chunk_.resize(rowBytes * rowsPerChunk(width, height));
}

BmpFileWriter::~BmpFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void BmpFileWriter::writeRows(const Bitmap& bitmap, uint32_t y, uint32_t count) {
  // Testing y first keeps height_ - y from wrapping, and comparing count with that difference
  // avoids an overflow in y + count.
  if (fd_ < 0 || bitmap.width() != width_ || y > height_ || count > height_ - y)
    throw ImageError("Cannot write these rows to \"" + path_ + "\"");
  const size_t rowBytes = size_t{width_} * 4;
  const uint32_t perChunk = uint32_t(chunk_.size() / rowBytes);
  // From the band's last row up, so that each chunk fills the file forwards.
  for (uint32_t end = y + count; end > y;) {
    // With 136 rows per chunk, a band of rows 0 to 299 goes out as 164 to 299, 28 to 163 and 0 to
    // 27.
    const uint32_t n = std::min(perChunk, end - y);
    const uint32_t first = end - n;
    uint8_t* d = chunk_.data();
    for (uint32_t r = end; r-- > first; d += rowBytes) {
      const uint8_t* s = bitmap.row(r);
      for (size_t x = 0; x < rowBytes; x += 4) {
        uint32_t px;
        std::memcpy(&px, s + x, 4);
        // Makes each pixel opaque in the file, whatever its alpha in the bitmap, which is left
        // unchanged.
        px |= 0xFF000000u;
        std::memcpy(d + x, &px, 4);
      }
    }
    // The rows from end downwards in the image come first in the file: with height 300 and end
    // 164, 136 rows precede this chunk.
    writeAll(fd_, chunk_.data(), size_t{n} * rowBytes,
             kHeaderBytes + uint64_t{height_ - end} * rowBytes, path_);
    end = first;
  }
  // Only a total is kept, so callers must pass each row exactly once for commit's check to mean a
  // complete image.
  rowsWritten_ += count;
}

void BmpFileWriter::commit() {
  if (fd_ < 0 || rowsWritten_ != height_)
    throw ImageError("Could not write \"" + path_ + "\": rows are missing");
  const int fd = fd_;
  // Cleared before closing so that the destructor cannot close the descriptor a second time, even
  // if close reports an error.
  fd_ = -1;
  if (::close(fd) != 0) fail("write", path_, errno);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) fail("replace", path_, errno);
  // An empty name tells the destructor there is nothing to remove; after a failed close or rename
  // it is still set and the file is deleted.
  temp_.clear();
}

void writeBmp32(const Bitmap& bitmap, const std::string& path) {
  if (bitmap.empty()) throw ImageError("Cannot write an empty image to \"" + path + "\"");
  BmpFileWriter writer(path, bitmap.width(), bitmap.height());
  writer.writeRows(bitmap, 0, bitmap.height());
  writer.commit();
}

}  // namespace scenerist::imaging
