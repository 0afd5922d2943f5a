// TIFF (and TIFF Class F fax) through libtiff, read from memory: the first page, upright.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/ColorProfile.h"
#include "imaging/codecs/Exif.h"

namespace scenerist::imaging::codecs {
namespace {

// One allocation of libtiff's own (a strip or tile buffer) may take this much: a full-size
// uncompressed strip of the largest image we accept, and no more.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t{1} << 30;

struct Memory {
  std::span<const uint8_t> data;
  toff_t pos = 0;
  char message[256] = {};
};

tmsize_t readProc(thandle_t handle, void* out, tmsize_t size) {
  auto* m = static_cast<Memory*>(handle);
  if (size <= 0 || m->pos >= m->data.size()) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(size), m->data.size() - m->pos);
  std::memcpy(out, m->data.data() + m->pos, n);
  m->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(handle);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
  if (offset > ~toff_t{0} - base) return static_cast<toff_t>(-1);
  m->pos = base + offset;
  return m->pos;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<Memory*>(handle)->data.size(); }

int mapProc(thandle_t handle, void** base, toff_t* size) {
  auto* m = static_cast<Memory*>(handle);
  *base = const_cast<uint8_t*>(m->data.data());
  *size = m->data.size();
  return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are kept (the first error becomes the text) and never printed.
int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* m = static_cast<Memory*>(user);
  if (!m->message[0]) std::vsnprintf(m->message, sizeof m->message, format, args);
  return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::string compressionName(uint16_t c) {
  switch (c) {
    case COMPRESSION_CCITTRLE:
      return "CCITT modified Huffman";
    case COMPRESSION_OJPEG:
      return "old-style JPEG";
    case COMPRESSION_JBIG:
      return "JBIG";
    case COMPRESSION_SGILOG:
      return "SGI LogLuv";
    case COMPRESSION_SGILOG24:
      return "SGI LogLuv 24";
    case 34712:
      return "JPEG 2000";
    case COMPRESSION_LZMA:
      return "LZMA";
    case COMPRESSION_ZSTD:
      return "Zstandard";
    case COMPRESSION_WEBP:
      return "WebP";
    case 50002:
      return "JPEG XL";
    case COMPRESSION_NEXT:
      return "NeXT";
    case COMPRESSION_THUNDERSCAN:
      return "ThunderScan";
    case COMPRESSION_PIXARLOG:
      return "Pixar log";
    case COMPRESSION_LERC:
      return "LERC";
    default:
      return "number " + std::to_string(c);
  }
}

class TiffReader {
 public:
  explicit TiffReader(std::span<const uint8_t> data) : memory_{data} {
    static const bool quiet = [] {
      // Messages from before a handle exists go to the global handlers: silence them too.
      TIFFSetErrorHandler(nullptr);
      TIFFSetWarningHandler(nullptr);
      return true;
    }();
    (void)quiet;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &memory_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &memory_);
    tiff_ = TIFFClientOpenExt("image", "r", &memory_, readProc, writeProc, seekProc, closeProc,
                              sizeProc, mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_) fail();
  }
  ~TiffReader() { TIFFClose(tiff_); }
  TiffReader(const TiffReader&) = delete;
  TiffReader& operator=(const TiffReader&) = delete;

  // The stored size with the limits checked, and the orientation.
  ImageSize readHeader() {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
      throw ImageError("Damaged TIFF file: it has no image size");
    checkImageSize(width, height);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
      throwUnsupported("TIFF compression: " + compressionName(compression));
    if (compression == COMPRESSION_NONE) {
      // Uncompressed pixels must all be in the file.
      uint16_t bits = 1, samples = 1;
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
      const uint64_t bytes = (uint64_t{width} * bits * samples + 7) / 8 * height;
      if (bytes > memory_.data.size()) throwTruncated();
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
    orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 1;
    size_ = {width, height};
    return oriented(size_, orientation_);
  }

  Bitmap decode() {
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tiff_, why)) throwUnsupported("TIFF image: " + Layout());
    // libtiff premultiplies unassociated alpha, and undoing that loses up to 255 / (2 alpha)
    // levels: called associated, the straight values pass through untouched.
    bool premultiplied = false;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(tiff_, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0) {
      premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
      if (extra[0] == EXTRASAMPLE_UNASSALPHA) {
        std::vector<uint16_t> relabelled(extra, extra + extraCount);
        relabelled[0] = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff_, TIFFTAG_EXTRASAMPLES, extraCount, relabelled.data());
      }
    }
    roundColourMap();
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tiff_, 1, why)) {
      if (memory_.message[0]) fail();
      throwUnsupported("TIFF image: " + Layout());
    }
    struct End {
      TIFFRGBAImage* image;
      ~End() { TIFFRGBAImageEnd(image); }
    } end{&image};
    // Rows as stored, top first; applyOrientation turns them upright for all eight cases
    // (libtiff itself only flips).
    image.req_orientation = ORIENTATION_TOPLEFT;
    image.orientation = ORIENTATION_TOPLEFT;
    Bitmap bitmap(size_.width, size_.height);
    // The bitmap's rows are packed, so libtiff can write into it as its raster.
    if (!TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(bitmap.data()), size_.width,
                          size_.height))
      fail();
    for (uint32_t y = 0; y < bitmap.height(); ++y) {
      uint8_t* p = bitmap.row(y);
      for (uint32_t x = 0; x < bitmap.width(); ++x, p += 4) {
        std::swap(p[0], p[2]);  // R, G, B, A in memory to B, G, R, A
        if (premultiplied && p[3] != 255) {
          const uint32_t a = p[3];
          for (int c = 0; c < 3; ++c)
            p[c] = a ? static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * 255u + a / 2) / a)) : 0;
        }
      }
    }
    converter().convert(bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height());
    return applyOrientation(std::move(bitmap), orientation_);
  }

 private:
  // The embedded profile of an RGB or palette image; CMYK and grey ones stay as libtiff
  // renders them.
  SrgbConverter converter() {
    uint16_t photometric = 0;
    uint32_t size = 0;
    void* icc = nullptr;
    if (!TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) ||
        (photometric != PHOTOMETRIC_RGB && photometric != PHOTOMETRIC_PALETTE &&
         photometric != PHOTOMETRIC_YCBCR) ||
        !TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &size, &icc) || !icc)
      return {};
    return SrgbConverter({static_cast<const uint8_t*>(icc), size});
  }

  // libtiff takes the high byte of 16-bit colour map entries; rounded to a multiple of 257
  // first, that byte is the nearest 8-bit value.
  void roundColourMap() {
    uint16_t photometric = 0, bits = 0;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) ||
        photometric != PHOTOMETRIC_PALETTE || !TIFFGetField(tiff_, TIFFTAG_BITSPERSAMPLE, &bits) ||
        bits > 16 || !TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue))
      return;
    const size_t entries = size_t{1} << bits;
    bool sixteen = false;
    for (uint16_t* map : {red, green, blue})
      for (size_t i = 0; i < entries; ++i) sixteen |= map[i] > 255;
    if (!sixteen) return;  // an old writer's 8-bit map: libtiff detects and keeps it
    for (uint16_t* map : {red, green, blue})
      for (size_t i = 0; i < entries; ++i)
        map[i] = static_cast<uint16_t>((map[i] + 128u) / 257u * 257u);
  }

  // "CMYK, 4 samples of 16 bits per pixel" for an error text.
  std::string Layout() {
    uint16_t photometric = 0, bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool known = TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    std::string kind;
    switch (known ? photometric : 0xffff) {
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_MINISBLACK:
        kind = "greyscale";
        break;
      case PHOTOMETRIC_RGB:
        kind = "RGB";
        break;
      case PHOTOMETRIC_PALETTE:
        kind = "palette";
        break;
      case PHOTOMETRIC_SEPARATED:
        kind = "CMYK";
        break;
      case PHOTOMETRIC_YCBCR:
        kind = "YCbCr";
        break;
      case PHOTOMETRIC_CIELAB:
        kind = "CIE Lab";
        break;
      case PHOTOMETRIC_MASK:
        kind = "transparency mask";
        break;
      default:
        kind = known ? "colour model " + std::to_string(photometric) : "no colour model";
    }
    return kind + ", " + std::to_string(samples) + " samples of " + std::to_string(bits) +
           " bits per pixel";
  }

  [[noreturn]] void fail() {
    const std::string text = memory_.message;
    if (text.find("Not a TIFF") != std::string::npos ||
        text.find("Cannot read TIFF header") != std::string::npos)
      throwNotFormat("TIFF");
    if (text.find("Read error") != std::string::npos ||
        text.find("Unexpected end") != std::string::npos ||
        text.find("past end") != std::string::npos)
      throwTruncated();
    if (text.find("Memory allocation") != std::string::npos ||
        text.find("exceeds limit") != std::string::npos)
      throw ImageResourceError("Not enough memory to read the TIFF file");
    throw ImageError("Damaged TIFF file" + (text.empty() ? std::string() : ": " + text));
  }

  Memory memory_;
  TIFF* tiff_ = nullptr;
  ImageSize size_;
  int orientation_ = 1;
};

bool sniff(std::span<const uint8_t> head) {
  if (head.size() < 4) return false;
  const bool little =
      head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
  const bool big =
      head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  return little || big;
}

ImageSize readSize(const ImageSource& src) {
  if (!sniff(src.data)) throwNotFormat("TIFF");
  TiffReader reader(src.data);
  return reader.readHeader();
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  if (!sniff(src.data)) throwNotFormat("TIFF");
  TiffReader reader(src.data);
  reader.readHeader();
  return reader.decode();
}

constexpr Codec kTiff{"TIFF", sniff, readSize, decode};

}  // namespace

const Codec* tiffCodec() { return &kTiff; }

}  // namespace scenerist::imaging::codecs
