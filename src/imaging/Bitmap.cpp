// The bitmap's storage: aligned, on huge pages when large.
#include "imaging/Bitmap.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/ImageError.h"

namespace scenerist::imaging {
namespace {

// Allocates pixel buffers of a checked size and fills or copies them row by row. The constructor
// sets the dimensions only once memory is obtained, so a bitmap with a zero side stays wholly
// empty, with null data.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void checkImageSize(uint64_t width, uint64_t height) {
  // The sides are tested first, so the 64-bit product cannot wrap. 65,535 x 4,096 passes, while
  // 65,535 x 4,097 has too many pixels.
  if (width > kMaxDimension || height > kMaxDimension || width * height > kMaxPixels)
    throwTooLarge(width, height);
}

Bitmap::Bitmap(uint32_t width, uint32_t height) {
  checkImageSize(width, height);
  if (width == 0 || height == 0) return;
  const size_t stride = size_t{width} * 4;
  const size_t bytes = stride * height;
  const size_t align = bytes >= kHugePage ? kHugePage : 64;
  // aligned_alloc wants a multiple of the alignment: 100 x 10 pixels take 4,000 bytes, rounded up
  // to 4,032.
  const size_t rounded = (bytes + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded);
  if (!p)
    throw ImageResourceError("Not enough memory for a " + std::to_string(width) + " x " +
                             std::to_string(height) + " image");
  // Fresh 4 KB pages fault one by one; huge pages make a large first write several times
  // cheaper.
  if (align == kHugePage) madvise(p, rounded, MADV_HUGEPAGE);
  width_ = width;
  height_ = height;
  stride_ = stride;
  data_ = std::unique_ptr<uint8_t, Free>(static_cast<uint8_t*>(p), Free{});
}

void Bitmap::Free::operator()(uint8_t* p) const noexcept { std::free(p); }

void Bitmap::fillShape(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  const uint8_t px[4] = {b, g, r, a};
  for (uint32_t y = 0; y < height_; ++y) {
    uint8_t* d = row(y);
    for (uint32_t x = 0; x < width_; ++x) std::memcpy(d + x * 4, px, 4);
  }
}

Bitmap Bitmap::clone() const {
  // The copy has its own stride, so only each row's pixel bytes are carried over.
  Bitmap copy(width_, height_);
  for (uint32_t y = 0; y < height_; ++y) std::memcpy(copy.row(y), row(y), size_t{width_} * 4);
  return copy;
}

}  // namespace scenerist::imaging
