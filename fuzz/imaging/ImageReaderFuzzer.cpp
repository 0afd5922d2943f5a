// Feeds arbitrary bytes to the image reader: the last byte picks the extension (so every
// decoder is reached) and whether to read the size only or decode, full or reduced. A full
// decode also runs through a row sink, as the rendering takes JPEG and PNG rows, and the
// decoders that read large files in pieces then get only the input's start at once.
// SCENERIST_FUZZ_EXTENSION=png (for example) holds every input to one format; a target built
// with SCENERIST_FUZZ_PINNED_EXTENSION is held to that format always.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/FormatTable.h"
#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"

namespace {

// Takes the rows of JPEG and PNG as they decode, in a few reused rows, checking their order.
class CheckingSink : public scenerist::imaging::RowSink {
 public:
  bool begin(uint32_t width, uint32_t height) override {
    rows_.assign(size_t{width} * 4 * kRows, 0);
    width_ = width;
    height_ = height;
    return true;
  }
  scenerist::imaging::RowRoom room(uint32_t y, uint32_t count) override {
    if (y != next_ || count == 0 || y + count > height_) __builtin_trap();
    return {rows_.data(), size_t{width_} * 4, count < kRows ? count : kRows};
  }
  void done(uint32_t y, uint32_t count) override {
    if (y != next_ || count > kRows) __builtin_trap();
    next_ += count;
  }
  // Every row came, or the decode took no rows.
  bool complete() const { return next_ == height_; }

 private:
  static constexpr uint32_t kRows = 16;
  std::vector<uint8_t> rows_;
  uint32_t width_ = 0, height_ = 0, next_ = 0;
};

// The input after its start, as a file that is read in pieces.
class MemoryRest : public scenerist::imaging::ByteStream {
 public:
  MemoryRest(const uint8_t* data, size_t size, size_t at) : data_(data), size_(size), at_(at) {}
  ptrdiff_t read(uint8_t* out, size_t size) noexcept override {
    const ptrdiff_t n = readAt(at_, out, size);
    at_ += static_cast<size_t>(n);
    return n;
  }
  ptrdiff_t readAt(uint64_t offset, uint8_t* out, size_t size) noexcept override {
    if (offset >= size_) return 0;
    const size_t n = std::min<uint64_t>(size, size_ - offset);
    std::memcpy(out, data_ + offset, n);
    return static_cast<ptrdiff_t>(n);
  }
  std::string error() const override { return "Cannot read the file"; }

 private:
  const uint8_t* data_;
  size_t size_, at_;
};

constexpr size_t kStreamedHead = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scenerist::imaging;
  if (size < 2) return 0;
  const auto& extensions = registeredExtensions();
  const uint8_t pick = data[size - 1];
#ifdef SCENERIST_FUZZ_PINNED_EXTENSION
  static const char* pinned = SCENERIST_FUZZ_PINNED_EXTENSION;
#else
  static const char* pinned = std::getenv("SCENERIST_FUZZ_EXTENSION");
#endif
  const std::string extension = pinned ? pinned : extensions[pick % extensions.size()];
  const ImageSource source{{data, size - 1}, {}};
  try {
    const ImageSize header = decodeImageSize(source, extension);
    // Huge images from tiny inputs are legal (a blank fax page) but slow the search down a
    // hundredfold; their headers and limits are still read above.
    if (uint64_t{header.width} * header.height > (uint64_t{1} << 22)) return 0;
    switch (pick / extensions.size() % 3) {
      case 0: {
        decodeImage(source, extension);
        const ImageFormat* format = formatForExtension(extension);
        const bool pieces = format && format->codec->readsInPieces &&
                            format->codec->sniff(source.data) && size - 1 > kStreamedHead;
        MemoryRest rest(data, size - 1, kStreamedHead);
        const ImageSource streamed{{data, kStreamedHead}, {}, &rest, size - 1};
        CheckingSink sink;
        decodeImage(pieces ? streamed : source, extension, sink);
        if (!sink.complete()) __builtin_trap();
        break;
      }
      case 1:
        decodeImage(source, extension, DecodeOptions{16, 16});
        break;
      default:
        break;
    }
  } catch (const ImageError&) {
    // The one way a decoder may fail.
  }
  return 0;
}
