// The image reader: maps the file, picks the decoder by extension and runs it.
#include "imaging/ImageReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "imaging/FormatTable.h"
#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging {
namespace {

std::string SystemReason(int error) {
  std::string text = std::strerror(error);
  return text;
}

// The file's bytes: mapped when large (no copy, pages come in as the decoder reads), read
// when small.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path) {
    // Non-blocking, so a named pipe given as an image cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ImageError("Cannot open the file: " + SystemReason(errno));
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw ImageError("Cannot read the file: " + SystemReason(errno));
    if (S_ISDIR(st.st_mode)) throw ImageError("This is a folder, not an image file");
    if (!S_ISREG(st.st_mode)) throw ImageError("This is not a regular file");
    if (st.st_size == 0) throw ImageError("The file is empty");
    const auto size = static_cast<size_t>(st.st_size);
    if (size >= kMapThreshold) {
      void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        ::madvise(p, size, MADV_SEQUENTIAL);
        map_ = static_cast<const uint8_t*>(p);
        size_ = size;
        return;
      }
    }
    buffer_.resize(size);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd, buffer_.data() + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw ImageError("Cannot read the file: " + SystemReason(errno));
      if (n == 0) break;  // shrank while we read
      done += static_cast<size_t>(n);
    }
    buffer_.resize(done);
    if (done == 0) throw ImageError("The file is empty");
  }
  ~FileBytes() {
    if (map_) ::munmap(const_cast<uint8_t*>(map_), size_);
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  std::span<const uint8_t> span() const {
    return map_ ? std::span<const uint8_t>(map_, size_)
                : std::span<const uint8_t>(buffer_.data(), buffer_.size());
  }

 private:
  static constexpr size_t kMapThreshold = 256 * 1024;
  const uint8_t* map_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> buffer_;
};

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// "Kodak Photo CD image" -> "Kodak Photo CD images".
std::string Plural(const std::string& description) {
  constexpr std::string_view kImage = " image";
  if (description.size() > kImage.size() &&
      description.compare(description.size() - kImage.size(), kImage.size(), kImage) == 0)
    return description + "s";
  return description + " images";
}

// The library-backed formats carry a strong signature: a file named for one of them but
// holding another (a PNG saved as .jpg, common on the web) is read as what it holds.
const Codec* Relabelled(std::span<const uint8_t> data) {
  for (const Codec* codec : {codecs::Jpeg(), codecs::Png(), codecs::Gif(), codecs::Tiff()})
    if (codec && codec->sniff(data)) return codec;
  return nullptr;
}

const Codec* CodecFor(std::string_view extension, std::span<const uint8_t> data) {
  const ImageFormat* format = FormatForExtension(extension);
  if (!format) {
    if (extension.empty())
      throw ImageError("The file name has no extension to tell its image type");
    throw ImageError("Unknown image file type: ." + std::string(extension));
  }
  if (!format->codec)
    throw ImageError("Reading " + Plural(format->description) + " is not supported yet");
  if (!data.empty() && !format->codec->sniff(data)) {
    if (const Codec* other = Relabelled(data)) return other;
  }
  return format->codec;
}

}  // namespace

Bitmap DecodeImage(const ImageSource& source, std::string_view extension,
                   const DecodeOptions& options) {
  const Codec* codec = CodecFor(extension, source.data);
  Bitmap bitmap = codec->decode(source, options);
  if (bitmap.empty()) throw ImageError(std::string("Damaged ") + codec->name + " file: no pixels");
  return bitmap;
}

ImageSize DecodeImageSize(const ImageSource& source, std::string_view extension) {
  return CodecFor(extension, source.data)->readSize(source);
}

Bitmap ReadImage(const std::string& path) { return ReadImage(path, DecodeOptions{}); }

Bitmap ReadImage(const std::string& path, const DecodeOptions& options) {
  const std::string extension = ExtensionOf(path);
  CodecFor(extension, {});  // an unknown type fails before the file is touched
  const FileBytes bytes(path);
  return DecodeImage(ImageSource{bytes.span(), path}, extension, options);
}

ImageSize ReadImageSize(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  CodecFor(extension, {});
  const FileBytes bytes(path);
  return DecodeImageSize(ImageSource{bytes.span(), path}, extension);
}

}  // namespace scenerist::imaging
