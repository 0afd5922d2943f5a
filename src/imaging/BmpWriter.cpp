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

constexpr size_t kHeaderBytes = 14 + 40;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw ImageError("Could not " + what + " \"" + path + "\": " + std::strerror(err));
}

// Closes and removes the temporary file unless it was handed over by rename.
struct TempFile {
  int fd = -1;
  std::string path;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

void WriteAll(int fd, const uint8_t* p, size_t n, const std::string& path) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      Fail("write", path, errno);
    }
    p += k;
    n -= size_t(k);
  }
}

}  // namespace

void WriteBmp32(const Bitmap& bitmap, const std::string& path) {
  if (bitmap.empty()) throw ImageError("Cannot write an empty image to \"" + path + "\"");
  const uint32_t w = bitmap.width(), h = bitmap.height();
  const size_t rowBytes = size_t{w} * 4;
  const uint64_t imageBytes = uint64_t{rowBytes} * h;
  if (imageBytes + kHeaderBytes > 0xFFFFFFFFull)
    throw ImageError("The image is too large for a BMP file");

  uint8_t header[kHeaderBytes] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, uint32_t(imageBytes + kHeaderBytes));
  Put32(header + 10, uint32_t(kHeaderBytes));
  Put32(header + 14, 40);
  Put32(header + 18, w);
  Put32(header + 22, h);  // positive: rows bottom-up
  Put16(header + 26, 1);
  Put16(header + 28, 32);
  Put32(header + 30, 0);  // BI_RGB
  Put32(header + 34, uint32_t(imageBytes));
  Put32(header + 38, 2835);  // 72 dpi
  Put32(header + 42, 2835);

  // Same folder as the target, so the rename cannot cross file systems.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  TempFile tmp;
  std::string pattern = dir + "." + base + ".XXXXXX";
  tmp.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (tmp.fd < 0) Fail("create a file beside", path, errno);
  tmp.path = pattern;
  ::fchmod(tmp.fd, 0644);  // mkstemp makes it private; desktops may read it as another user

  // Rows go out in chunks of about a megabyte with the fourth byte forced to 255.
  const uint32_t rowsPerChunk = uint32_t(std::clamp<size_t>((1u << 20) / rowBytes, 1, h));
  std::vector<uint8_t> chunk(kHeaderBytes + rowBytes * rowsPerChunk);
  std::memcpy(chunk.data(), header, kHeaderBytes);
  size_t used = kHeaderBytes;
  for (uint32_t i = 0; i < h; ++i) {
    const uint8_t* s = bitmap.row(h - 1 - i);
    uint8_t* d = chunk.data() + used;
    for (size_t x = 0; x < rowBytes; x += 4) {
      uint32_t px;
      std::memcpy(&px, s + x, 4);
      px |= 0xFF000000u;
      std::memcpy(d + x, &px, 4);
    }
    used += rowBytes;
    if (used + rowBytes > chunk.size() || i + 1 == h) {
      WriteAll(tmp.fd, chunk.data(), used, path);
      used = 0;
    }
  }
  const int fd = tmp.fd;
  tmp.fd = -1;
  if (::close(fd) != 0) Fail("write", path, errno);
  if (::rename(tmp.path.c_str(), path.c_str()) != 0) Fail("replace", path, errno);
  tmp.keep = true;
}

}  // namespace scenerist::imaging
