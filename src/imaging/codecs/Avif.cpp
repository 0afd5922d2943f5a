// AVIF through libavif (AV1 by dav1d, colours by libyuv): the primary image or a sequence's
// first frame, its irot/imir orientation, alpha, 10 and 12 bits rounded to 8, and colours
// stated by an ICC profile or by code points brought to sRGB.
#include <avif/avif.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/ColorProfile.h"
#include "imaging/codecs/Exif.h"
#include "imaging/codecs/LibraryFormats.h"

namespace scenerist::imaging::codecs {
namespace {

struct PixelsDeleter {
  void operator()(avifRGBImage* rgb) const { avifRGBImageFreePixels(rgb); }
};
struct DecoderDeleter {
  void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};

// libavif refuses sizes past the limits with "... dimensions are too large [WxH]": the same
// words as for every other format where the size can be read back.
[[noreturn]] void throwTooLargeFrom(const std::string& detail) {
  unsigned long long width = 0, height = 0;
  const size_t at = detail.rfind('[');
  if (at != std::string::npos &&
      std::sscanf(detail.c_str() + at, "[%llux%llu]", &width, &height) == 2)
    throwTooLarge(width, height);
  throw ImageResourceError("Image too large: " + detail);
}

// The file's rotation (anti-clockwise quarters) and then its mirroring, as the EXIF
// orientation that turns the stored picture the same way.
int orientationOf(const avifImage* image) {
  const bool rotated = image->transformFlags & AVIF_TRANSFORM_IROT;
  const bool mirrored = image->transformFlags & AVIF_TRANSFORM_IMIR;
  const int quarters = rotated ? image->irot.angle & 3 : 0;
  static constexpr int kRotated[4] = {1, 8, 3, 6};
  static constexpr int kThenLeftRight[4] = {2, 7, 4, 5};
  static constexpr int kThenTopBottom[4] = {4, 5, 2, 7};
  if (!mirrored) return kRotated[quarters];
  return image->imir.mode == 1 ? kThenLeftRight[quarters] : kThenTopBottom[quarters];
}

class AvifReader {
 public:
  explicit AvifReader(const ImageSource& src) {
    if (!sniffAvif(src.data)) throw ImageError("Not an AVIF file");
    decoder_.reset(avifDecoderCreate());
    if (!decoder_) throw ImageResourceError("Not enough memory to read the AVIF file");
    decoder_->maxThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    decoder_->imageSizeLimit = static_cast<uint32_t>(kMaxPixels);
    decoder_->imageDimensionLimit = kMaxDimension;
    decoder_->ignoreExif = AVIF_TRUE;  // irot and imir are what turn the picture
    decoder_->ignoreXMP = AVIF_TRUE;
    check(avifDecoderSetIOMemory(decoder_.get(), src.data.data(), src.data.size()));
    check(avifDecoderParse(decoder_.get()));
    const avifImage* image = decoder_->image;
    checkImageSize(image->width, image->height);
    orientation_ = orientationOf(image);
  }

  ImageSize size() const {
    return oriented({decoder_->image->width, decoder_->image->height}, orientation_);
  }

  Bitmap decode() {
    check(avifDecoderNextImage(decoder_.get()));
    avifImage* image = decoder_->image;
    checkImageSize(image->width, image->height);
    Bitmap bitmap(image->width, image->height);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    if (image->depth <= 8) {
      rgb.depth = 8;
      rgb.pixels = bitmap.data();
      rgb.rowBytes = static_cast<uint32_t>(bitmap.stride());
      check(avifImageYUVToRGB(image, &rgb));
    } else {
      // 10 and 12 bits come out at their depth and are rounded to 8 here, where libavif
      // would cut them.
      rgb.depth = image->depth;
      avifRGBImageAllocatePixels(&rgb);
      const std::unique_ptr<avifRGBImage, PixelsDeleter> owned(&rgb);
      if (!rgb.pixels) throw ImageResourceError("Not enough memory to read the AVIF file");
      check(avifImageYUVToRGB(image, &rgb));
      const uint32_t max = (1u << rgb.depth) - 1;
      for (uint32_t y = 0; y < bitmap.height(); ++y) {
        const auto* s = reinterpret_cast<const uint16_t*>(rgb.pixels + size_t{y} * rgb.rowBytes);
        uint8_t* d = bitmap.row(y);
        for (size_t i = 0; i < size_t{bitmap.width()} * 4; ++i)
          d[i] = static_cast<uint8_t>((std::min<uint32_t>(s[i], max) * 255 + max / 2) / max);
      }
    }
    converter(image).convert(bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height());
    return applyOrientation(std::move(bitmap), orientation_);
  }

 private:
  static SrgbConverter converter(const avifImage* image) {
    if (image->icc.size > 0) return SrgbConverter({image->icc.data, image->icc.size});
    return SrgbConverter::fromCodePoints(static_cast<uint16_t>(image->colorPrimaries),
                                         static_cast<uint16_t>(image->transferCharacteristics));
  }

  void check(avifResult result) const {
    if (result == AVIF_RESULT_OK) return;
    const std::string detail = decoder_ && decoder_->diag.error[0]
                                   ? std::string(decoder_->diag.error)
                                   : std::string(avifResultToString(result));
    switch (result) {
      case AVIF_RESULT_TRUNCATED_DATA:
        throwTruncated();
      case AVIF_RESULT_OUT_OF_MEMORY:
        throw ImageResourceError("Not enough memory to read the AVIF file");
      case AVIF_RESULT_INVALID_FTYP:
        throw ImageError("Not an AVIF file");
      case AVIF_RESULT_NOT_IMPLEMENTED:
      case AVIF_RESULT_NO_CODEC_AVAILABLE:
        throwUnsupported("AVIF feature: " + detail);
      default:
        if (detail.find("too large") != std::string::npos ||
            detail.find("exceed") != std::string::npos)
          throwTooLargeFrom(detail);
        throwCorrupt("Damaged AVIF file: " + detail);
    }
  }

  std::unique_ptr<avifDecoder, DecoderDeleter> decoder_;
  int orientation_ = 1;
};

ImageSize readSize(const ImageSource& src) { return AvifReader(src).size(); }

Bitmap decode(const ImageSource& src, const DecodeOptions&) { return AvifReader(src).decode(); }

constexpr Codec kAvif{"AVIF", sniffAvif, readSize, decode};

}  // namespace

const Codec* libraryAvifCodec() { return &kAvif; }

}  // namespace scenerist::imaging::codecs
