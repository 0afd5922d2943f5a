// JPEG XL through libjxl on all cores: the first frame, alpha, the file's orientation, any
// bit depth rounded to 8, and colours brought to sRGB.
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/ColorProfile.h"
#include "imaging/codecs/LibraryFormats.h"

namespace scenerist::imaging::codecs {
namespace {

struct DecoderDeleter {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDeleter {
  void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

const JxlPixelFormat kRgba{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

// RGBA as libjxl writes it to BGRA.
void swapRedBlue(Bitmap& bitmap) {
  for (uint32_t y = 0; y < bitmap.height(); ++y) {
    uint8_t* p = bitmap.row(y);
    for (uint32_t x = 0; x < bitmap.width(); ++x, p += 4) std::swap(p[0], p[2]);
  }
}

class JxlReader {
 public:
  // threads: decode on every core (not worth starting for the size alone).
  JxlReader(const ImageSource& src, bool threads) {
    if (!sniffJxl(src.data)) throwNotFormat("JPEG XL");
    decoder_.reset(JxlDecoderCreate(nullptr));
    if (!decoder_) throw ImageResourceError("Not enough memory to read the JPEG XL file");
    if (JxlDecoderSubscribeEvents(decoder_.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                      JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder_.get(), src.data.data(), src.data.size()) != JXL_DEC_SUCCESS)
      throwCorrupt("Damaged JPEG XL file");
    // The input stays open: the decoder asking for more then means the file ends early.
    if (threads) {
      runner_.reset(
          JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
      if (runner_ && JxlDecoderSetParallelRunner(decoder_.get(), JxlThreadParallelRunner,
                                                 runner_.get()) != JXL_DEC_SUCCESS)
        throwCorrupt("Damaged JPEG XL file");
    }
    if (const JxlDecoderStatus status = next(); status != JXL_DEC_BASIC_INFO) fail(status);
    if (JxlDecoderGetBasicInfo(decoder_.get(), &info_) != JXL_DEC_SUCCESS) fail(JXL_DEC_ERROR);
    checkImageSize(info_.xsize, info_.ysize);
  }

  // The size as shown: orientations 5 to 8 turn the picture by a quarter.
  ImageSize size() const {
    return info_.orientation >= 5 ? ImageSize{info_.ysize, info_.xsize}
                                  : ImageSize{info_.xsize, info_.ysize};
  }

  Bitmap decode() {
    const ImageSize shown = size();
    Bitmap bitmap(shown.width, shown.height);
    SrgbConverter converter;
    for (;;) {
      switch (const JxlDecoderStatus status = next()) {
        case JXL_DEC_COLOR_ENCODING:
          converter = colours();
          break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
          // Straight into the bitmap, whose rows are packed: libjxl's own buffer path is
          // faster than its pixel callback.
          size_t size = 0;
          if (JxlDecoderImageOutBufferSize(decoder_.get(), &kRgba, &size) != JXL_DEC_SUCCESS ||
              size != bitmap.stride() * bitmap.height() ||
              JxlDecoderSetImageOutBuffer(decoder_.get(), &kRgba, bitmap.data(), size) !=
                  JXL_DEC_SUCCESS)
            fail(JXL_DEC_ERROR);
          break;
        }
        case JXL_DEC_FULL_IMAGE:  // the first frame, composed onto the canvas
          swapRedBlue(bitmap);
          converter.convert(bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height());
          return bitmap;
        default:
          fail(status);
      }
    }
  }

 private:
  JxlDecoderStatus next() { return JxlDecoderProcessInput(decoder_.get()); }

  // Lossy files are stored in the codec's own colour space: libjxl turns them to sRGB itself.
  // Others come in the colours the file states, which lcms2 converts when they differ.
  SrgbConverter colours() {
    JxlColorEncoding srgb{};
    srgb.color_space = JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    JxlDecoderSetPreferredColorProfile(decoder_.get(), &srgb);
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder_.get(), &kRgba, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0 || size > (size_t{16} << 20))
      return {};
    std::vector<uint8_t> icc(size);
    if (JxlDecoderGetColorAsICCProfile(decoder_.get(), &kRgba, JXL_COLOR_PROFILE_TARGET_DATA,
                                       icc.data(), icc.size()) != JXL_DEC_SUCCESS)
      return {};
    return SrgbConverter(icc);
  }

  [[noreturn]] static void fail(JxlDecoderStatus status) {
    if (status == JXL_DEC_NEED_MORE_INPUT) throwTruncated();
    throwCorrupt("Damaged JPEG XL file");
  }

  std::unique_ptr<JxlDecoder, DecoderDeleter> decoder_;
  std::unique_ptr<void, RunnerDeleter> runner_;
  JxlBasicInfo info_{};
};

ImageSize readSize(const ImageSource& src) { return JxlReader(src, false).size(); }

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  return JxlReader(src, true).decode();
}

constexpr Codec kJxl{"JPEG XL", sniffJxl, readSize, decode};

}  // namespace

const Codec* libraryJxlCodec() { return &kJxl; }

}  // namespace scenerist::imaging::codecs
