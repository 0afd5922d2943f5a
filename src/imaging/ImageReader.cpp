// The image reader: opens the file, picks the decoder by extension and runs it.
#include "imaging/ImageReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "imaging/FormatTable.h"
#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging {
namespace {

std::string systemReason(int error) {
  std::string text = std::strerror(error);
  return text;
}

// An open image file. Its first bytes are read at once (the whole file when small); the rest
// is either read on demand in pieces, for decoders that take their input once from start to
// end, or mapped (no copy, pages come in as the decoder reads).
class ImageFile : public ByteStream {
 public:
  explicit ImageFile(const std::string& path) {
    // Non-blocking, so a named pipe given as an image cannot hang the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw ImageError("Cannot open the file: " + systemReason(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throwError("Cannot read the file: ", errno);
    if (S_ISDIR(st.st_mode)) throwError("This is a folder, not an image file", 0);
    if (!S_ISREG(st.st_mode)) throwError("This is not a regular file", 0);
    if (st.st_size == 0) throwError("The file is empty", 0);
    size_ = static_cast<uint64_t>(st.st_size);
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size_, kHead));
    head_.resize(wanted);
    const size_t got = readFully(head_.data(), wanted);
    if (got == 0) throwError("The file is empty", 0);
    if (got < wanted) {  // shrank while we read: what we have is all of it
      head_.resize(got);
      size_ = got;
    }
  }
  ~ImageFile() override {
    if (map_) ::munmap(const_cast<uint8_t*>(map_), mapSize_);
    if (fd_ >= 0) ::close(fd_);
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  std::span<const uint8_t> head() const { return head_; }
  bool whole() const { return head_.size() == size_; }

  // The source for a decoder that reads in pieces: the head, then Read.
  ImageSource streamedSource(const std::string& path) {
    if (whole()) return ImageSource{head_, path};
    return ImageSource{head_, path, this, size_};
  }

  // The whole file in memory: mapped when large.
  ImageSource wholeSource(const std::string& path) {
    if (whole()) return ImageSource{head_, path};
    if (!map_) {
      void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
      if (p != MAP_FAILED) {
        ::madvise(p, size_, MADV_SEQUENTIAL);
        map_ = static_cast<const uint8_t*>(p);
        mapSize_ = size_;
      } else {
        std::vector<uint8_t> all(size_);
        std::memcpy(all.data(), head_.data(), head_.size());
        all.resize(head_.size() + readFully(all.data() + head_.size(), all.size() - head_.size()));
        head_ = std::move(all);
        size_ = head_.size();
        return ImageSource{head_, path};
      }
    }
    return ImageSource{std::span<const uint8_t>(map_, mapSize_), path};
  }

  ptrdiff_t read(uint8_t* out, size_t size) noexcept override {
    for (;;) {
      const ssize_t n = ::read(fd_, out, size);
      if (n >= 0) return n;
      if (errno != EINTR) {
        error_ = errno;
        return -1;
      }
    }
  }

  ptrdiff_t readAt(uint64_t offset, uint8_t* out, size_t size) noexcept override {
    for (;;) {
      const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
      if (n >= 0) return n;
      if (errno != EINTR) {
        error_ = errno;
        return -1;
      }
    }
  }

  std::string error() const override { return "Cannot read the file: " + systemReason(error_); }

 private:
  // Files up to this size are read whole; larger ones start with this much.
  static constexpr size_t kHead = 256 * 1024;

  [[noreturn]] void throwError(const char* text, int error) {
    ::close(fd_);  // the destructor does not run when the constructor throws
    fd_ = -1;
    throw ImageError(error ? text + systemReason(error) : std::string(text));
  }

  // Reads until size bytes or the end of the file.
  size_t readFully(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
      const ptrdiff_t n = read(out + done, size - done);
      if (n < 0) throwError("Cannot read the file: ", error_);
      if (n == 0) break;  // shrank while we read
      done += static_cast<size_t>(n);
    }
    return done;
  }

  int fd_ = -1;
  uint64_t size_ = 0;
  int error_ = 0;
  std::vector<uint8_t> head_;
  const uint8_t* map_ = nullptr;
  size_t mapSize_ = 0;
};

std::string extensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// The library-backed formats carry a strong signature: a file named for one of them but
// holding another (a PNG saved as .jpg, common on the web) is read as what it holds.
const Codec* relabelledCodec(std::span<const uint8_t> data) {
  // AVIF before HEIF: AVIF files name the HEIF family's brand "mif1" as well.
  for (const Codec* codec :
       {codecs::jpegCodec(), codecs::pngCodec(), codecs::gifCodec(), codecs::tiffCodec(),
        codecs::webpCodec(), codecs::avifCodec(), codecs::heifCodec(), codecs::jxlCodec()})
    if (codec->sniff(data)) return codec;
  return nullptr;
}

const Codec* codecFor(std::string_view extension, std::span<const uint8_t> data) {
  const ImageFormat* format = formatForExtension(extension);
  if (!format) {
    if (extension.empty())
      throw ImageError("The file name has no extension to tell its image type");
    throw ImageError("Unknown image file type: ." + std::string(extension));
  }
  if (!data.empty() && !format->codec->sniff(data)) {
    if (const Codec* other = relabelledCodec(data)) return other;
  }
  return format->codec;
}

// Remembers whether the sink took the image.
class WatchedSink : public RowSink {
 public:
  explicit WatchedSink(RowSink& inner) : inner_(inner) {}
  bool begin(uint32_t width, uint32_t height) override {
    taken_ = inner_.begin(width, height);
    return taken_;
  }
  RowRoom room(uint32_t y, uint32_t count) override { return inner_.room(y, count); }
  void done(uint32_t y, uint32_t count) override { inner_.done(y, count); }
  bool taken() const { return taken_; }

 private:
  RowSink& inner_;
  bool taken_ = false;
};

Bitmap checked(const Codec* codec, Bitmap bitmap) {
  if (bitmap.empty()) throw ImageError(std::string("Damaged ") + codec->name + " file: no pixels");
  return bitmap;
}

}  // namespace

Bitmap decodeImage(const ImageSource& source, std::string_view extension,
                   const DecodeOptions& options) {
  const Codec* codec = codecFor(extension, source.data);
  return checked(codec, codec->decode(source, options));
}

Bitmap decodeImage(const ImageSource& source, std::string_view extension, RowSink& sink) {
  const Codec* codec = codecFor(extension, source.data);
  if (!codec->decodeRows) return checked(codec, codec->decode(source, DecodeOptions{}));
  WatchedSink watched(sink);
  Bitmap bitmap = codec->decodeRows(source, watched);
  return watched.taken() ? std::move(bitmap) : checked(codec, std::move(bitmap));
}

ImageSize decodeImageSize(const ImageSource& source, std::string_view extension) {
  return codecFor(extension, source.data)->readSize(source);
}

Bitmap readImage(const std::string& path) { return readImage(path, DecodeOptions{}); }

namespace {

// The source a codec reads: in pieces when it can, else the whole file.
ImageSource sourceFor(const Codec* codec, ImageFile& file, const std::string& path) {
  return codec->readsInPieces ? file.streamedSource(path) : file.wholeSource(path);
}

}  // namespace

Bitmap readImage(const std::string& path, const DecodeOptions& options) {
  const std::string extension = extensionOf(path);
  codecFor(extension, {});  // an unknown type fails before the file is touched
  ImageFile file(path);
  const Codec* codec = codecFor(extension, file.head());
  return checked(codec, codec->decode(sourceFor(codec, file, path), options));
}

Bitmap readImage(const std::string& path, RowSink& sink) {
  const std::string extension = extensionOf(path);
  codecFor(extension, {});
  ImageFile file(path);
  const Codec* codec = codecFor(extension, file.head());
  return decodeImage(sourceFor(codec, file, path), extension, sink);
}

bool isScalableImage(const std::string& path) {
  const ImageFormat* format = formatForExtension(extensionOf(path));
  return format && format->codec->scalable;
}

ImageSize readImageSize(const std::string& path) {
  const std::string extension = extensionOf(path);
  codecFor(extension, {});
  ImageFile file(path);
  const Codec* codec = codecFor(extension, file.head());
  return codec->readSize(sourceFor(codec, file, path));
}

}  // namespace scenerist::imaging
