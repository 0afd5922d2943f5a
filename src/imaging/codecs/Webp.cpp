// WebP through libwebp: lossy and lossless, alpha, the first frame of an animation, EXIF
// orientation and an ICC profile brought to sRGB.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/ColorProfile.h"
#include "imaging/codecs/Exif.h"

namespace scenerist::imaging::codecs {
namespace {

// Lets a unique_ptr free the C handle on each way out, including a throw from the WebpReader
// constructor after demux_ has been set.
struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are not compared. The
// length test must come first because the second comparison reads up to byte 11.
bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
         std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

// The EXIF chunk holds a TIFF structure; some writers put JPEG's "Exif\0\0" before it.
int orientationOf(const WebPDemuxer* demux) {
  WebPChunkIterator chunk;
  // Chunk numbers start at 1. A file without EXIF counts as upright, orientation 1.
  if (!WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) return 1;
  const std::span<const uint8_t> exif(chunk.chunk.bytes, chunk.chunk.size);
  const int orientation = exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0
                              ? exifOrientation(exif)
                              : tiffOrientation(exif);
  WebPDemuxReleaseChunkIterator(&chunk);
  return orientation;
}

SrgbConverter converterOf(const WebPDemuxer* demux) {
  WebPChunkIterator chunk;
  // An absent profile gives a default-constructed converter, so decode() needs no separate case
  // for it.
  if (!WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) return {};
  SrgbConverter converter({chunk.chunk.bytes, chunk.chunk.size});
  WebPDemuxReleaseChunkIterator(&chunk);
  return converter;
}

// Opens the file once for both entry points: the constructor validates it and reads canvas size,
// animation flag and orientation, and decode() then picks one of two pixel paths. Sizes inside the
// class are in stored axes; the turn is applied at the edges, in size() and at the end of
// decode().
class WebpReader {
 public:
  explicit WebpReader(const ImageSource& src) : src_(src) {
    if (!sniff(src.data)) throwNotFormat("WebP");
    // The size from the bitstream's header first, so that the limits name it.
    WebPBitstreamFeatures features;
    // A failure here is not reported yet: the demuxer below decides whether the file is damaged or
    // merely cut short.
    if (WebPGetFeatures(src.data.data(), src.data.size(), &features) == VP8_STATUS_OK)
      checkImageSize(static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height));
    const WebPData data{src.data.data(), src.data.size()};
    WebPDemuxState state;
    // The partial parser accepts incomplete data and reports how far it got, which is what lets a
    // truncated file be told from a damaged one.
    demux_.reset(WebPDemuxPartial(&data, &state));
    if (!demux_ || state < WEBP_DEMUX_PARSED_HEADER) throwCorrupt("Damaged WebP file");
    if (state != WEBP_DEMUX_DONE) throwTruncated();
    width_ = WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_WIDTH);
    height_ = WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_HEIGHT);
    checkImageSize(width_, height_);
    animated_ = WebPDemuxGetI(demux_.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG;
    orientation_ = orientationOf(demux_.get());
  }

  ImageSize size() const { return oriented({width_, height_}, orientation_); }

  Bitmap decode(const DecodeOptions& options) {
    Bitmap bitmap = animated_ ? firstFrame() : still(options);
    // Colours are converted in place on the decoded, possibly reduced pixels, before the bitmap is
    // moved into applyOrientation.
    converterOf(demux_.get())
        .convert(bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height());
    return applyOrientation(std::move(bitmap), orientation_);
  }

 private:
  // The whole canvas after the first frame is drawn on it.
  Bitmap firstFrame() {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throwCorrupt("Damaged WebP file");
    options.color_mode = MODE_BGRA;
    options.use_threads = 1;
    const WebPData data{src_.data.data(), src_.data.size()};
    const std::unique_ptr<WebPAnimDecoder, AnimDeleter> anim(WebPAnimDecoderNew(&data, &options));
    if (!anim) throwCorrupt("Damaged WebP file: the animation cannot be read");
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(anim.get(), &canvas, &timestamp))
      throwCorrupt("Damaged WebP file: the first frame cannot be decoded");
    Bitmap bitmap(width_, height_);
    // The canvas belongs to the decoder and is freed with anim, so it has to be copied out here.
    // Its rows are packed at width * 4 bytes, while the bitmap may have another stride, hence one
    // copy per row.
    for (uint32_t y = 0; y < height_; ++y)
      std::memcpy(bitmap.row(y), canvas + size_t{y} * width_ * 4, size_t{width_} * 4);
    return bitmap;
  }

  // A still image, scaled down while decoding when a smaller one will do.
  Bitmap still(const DecodeOptions& options) {
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux_.get(), 1, &frame)) throwCorrupt("Damaged WebP file: no image");
    const std::span<const uint8_t> bitstream(frame.fragment.bytes, frame.fragment.size);
    // The output is sized from the canvas, so a smaller or offset frame would be stretched over
    // it.
    const bool fullCanvas = frame.x_offset == 0 && frame.y_offset == 0 &&
                            uint32_t(frame.width) == width_ && uint32_t(frame.height) == height_;
    WebPDemuxReleaseIterator(&frame);
    if (!fullCanvas) throwCorrupt("Damaged WebP file: the image does not fill its canvas");

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throwCorrupt("Damaged WebP file");
    ImageSize want{options.minWidth, options.minHeight};
    // The caller's minimum refers to the picture as displayed, but decoding works in stored axes.
    // With a quarter turn, a wish for 300 x 200 becomes 200 x 300 here.
    if (swapsAxes(orientation_)) std::swap(want.width, want.height);
    const ImageSize out = reduced(want);
    if (out.width != width_ || out.height != height_) {
      config.options.use_scaling = 1;
      config.options.scaled_width = static_cast<int>(out.width);
      config.options.scaled_height = static_cast<int>(out.height);
    }
    config.options.use_threads = 1;
    Bitmap bitmap(out.width, out.height);
    config.output.colorspace = MODE_BGRA;
    // The decoder writes straight into the bitmap's memory; with this flag set, WebPFreeDecBuffer
    // leaves that memory alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bitmap.data();
    config.output.u.RGBA.stride = static_cast<int>(bitmap.stride());
    config.output.u.RGBA.size = bitmap.stride() * bitmap.height();
    const VP8StatusCode status = WebPDecode(bitstream.data(), bitstream.size(), &config);
    WebPFreeDecBuffer(&config.output);
    // No break separates the error cases, so the throwing helpers must not return.
    switch (status) {
      case VP8_STATUS_OK:
        return bitmap;
      case VP8_STATUS_NOT_ENOUGH_DATA:
        throwTruncated();
      case VP8_STATUS_OUT_OF_MEMORY:
        throw ImageResourceError("Not enough memory to read the WebP file");
      case VP8_STATUS_UNSUPPORTED_FEATURE:
        throwUnsupported("WebP feature");
      default:
        throwCorrupt("Damaged WebP file");
    }
  }

  // The smallest size with the image's proportions that is at least want (never larger
  // than the image itself).
  ImageSize reduced(ImageSize want) const {
    if (want.width == 0 && want.height == 0) return {width_, height_};
    if (want.width >= width_ || want.height >= height_) return {width_, height_};
    // The larger ratio wins so that both sides reach the minimum. For a 4000 x 2000 image and a
    // wish of 1000 x 300 the ratios are 0.25 and 0.15, giving 1000 x 500. A zero side has ratio 0
    // and leaves the choice to the other.
    const double scale = std::max(double(want.width) / width_, double(want.height) / height_);
    ImageSize out{static_cast<uint32_t>(std::ceil(width_ * scale)),
                  static_cast<uint32_t>(std::ceil(height_ * scale))};
    // The cap is applied last, so rounding up cannot exceed the image, and the lower bound keeps a
    // very thin image from shrinking to 0.
    out.width = std::clamp(std::max(out.width, want.width), 1u, width_);
    out.height = std::clamp(std::max(out.height, want.height), 1u, height_);
    return out;
  }

  // Held by reference, and demux_ points into the same bytes, so the source must outlive the
  // reader.
  const ImageSource& src_;
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux_;
  uint32_t width_ = 0, height_ = 0;
  bool animated_ = false;
  int orientation_ = 1;
};

// Runs the constructor's full checks but decodes no pixels.
ImageSize readSize(const ImageSource& src) { return WebpReader(src).size(); }

Bitmap decode(const ImageSource& src, const DecodeOptions& options) {
  return WebpReader(src).decode(options);
}

constexpr Codec kWebp{"WebP", sniff, readSize, decode};

}  // namespace

const Codec* webpCodec() { return &kWebp; }

}  // namespace scenerist::imaging::codecs
