// HEIF/HEIC through libheif: the primary image, its irot/imir orientation, alpha,
// 10 and 12 bits rounded to 8, and colours stated by an ICC profile or by code points
// brought to sRGB.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/ColorProfile.h"
#include "imaging/codecs/LibraryFormats.h"

namespace scenerist::imaging::codecs {
namespace {

// Opens and decodes in two stages that share one libheif context and image handle: the HeifReader
// constructor parses the container, takes the primary image's handle and checks its size, then
// decode turns that handle into 8-bit BGRA rows. The readSize and decode templates sniff the data
// first and build a reader for a single call. Errors from opening and decoding go through check,
// which turns them into exceptions, while colour profile errors only lead to a default converter.
// The deleters let unique_ptr free libheif's objects when something throws midway.
struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct NclxDeleter {
  void operator()(heif_color_profile_nclx* p) const { heif_nclx_color_profile_free(p); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

[[noreturn]] void throwNotThis(const char* name) {
  throw ImageError(std::string(name[0] == 'A' ? "Not an " : "Not a ") + name + " file");
}

class HeifReader {
 public:
  HeifReader(const ImageSource& src, const char* name) : name_(name) {
    context_.reset(heif_context_alloc());
    if (!context_) throw ImageResourceError(std::string("Not enough memory to read the ") + name);
    // Set before the read so that the limit already holds while libheif parses.
    heif_context_set_maximum_image_size_limit(context_.get(), static_cast<int>(kMaxDimension));
    // The context keeps pointing into src.data, so those bytes must outlive this reader.
    check(heif_context_read_from_memory_without_copy(context_.get(), src.data.data(),
                                                     src.data.size(), nullptr));
    heif_image_handle* handle = nullptr;
    check(heif_context_get_primary_image_handle(context_.get(), &handle));
    handle_.reset(handle);
    // The size after the file's own rotation and mirroring.
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    // Tested while still signed: a negative size cast to uint32_t would become a huge one.
    if (width <= 0 || height <= 0) throwCorrupt(std::string("Damaged ") + name_ + " file: no size");
    checkImageSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    size_ = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  }

  ImageSize size() const { return size_; }

  Bitmap decode() {
    const bool alpha = heif_image_handle_has_alpha_channel(handle_.get());
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle_.get());
    const bool deep = bits > 8;
    // Above 8 bits libheif writes two bytes per sample, low byte first, otherwise one. Asking for
    // interleaved RGB leaves the conversion from the stored colour layout to libheif.
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
        heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    check(heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, chroma, options.get()));
    const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    const int width = heif_image_get_primary_width(decoded);
    const int height = heif_image_get_primary_height(decoded);
    if (width <= 0 || height <= 0)
      throwCorrupt(std::string("Damaged ") + name_ + " file: no pixels");
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane || stride <= 0) throwCorrupt(std::string("Damaged ") + name_ + " file: no pixels");
    // The depth of the decoded samples, not that of the file, sets the scale in deepRow.
    const int planeBits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);

    Bitmap bitmap(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    const int channels = alpha ? 4 : 3;
    for (uint32_t y = 0; y < bitmap.height(); ++y) {
      // Rows lie stride bytes apart, which can be more than width times channels.
      const uint8_t* s = plane + size_t{y} * static_cast<size_t>(stride);
      uint8_t* d = bitmap.row(y);
      if (deep)
        deepRow(reinterpret_cast<const uint8_t*>(s), d, bitmap.width(), channels, planeBits);
      else
        for (uint32_t x = 0; x < bitmap.width(); ++x, s += channels, d += 4) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
          d[3] = alpha ? s[3] : 255;
        }
    }
    converter().convert(bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height());
    return bitmap;
  }

 private:
  // Little-endian samples of `bits` bits, rounded to 8.
  static void deepRow(const uint8_t* s, uint8_t* d, uint32_t width, int channels, int bits) {
    // The largest sample value, 1023 for 10 bits. The clamp keeps the shift valid and max at least
    // 1, so sample never divides by zero.
    const uint32_t max = (1u << std::clamp(bits, 1, 16)) - 1;
    auto sample = [max](const uint8_t* p) {
      // A value beyond the stated depth is capped, or the result could pass 255 and wrap in the
      // cast.
      const uint32_t v = std::min<uint32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8, max);
      // Adding max / 2 rounds to nearest: at 10 bits, 512 gives (130560 + 511) / 1023 = 128. Even
      // 65535 * 255 fits in 32 bits.
      return static_cast<uint8_t>((v * 255 + max / 2) / max);
    };
    for (uint32_t x = 0; x < width; ++x, s += 2 * channels, d += 4) {
      d[0] = sample(s + 4);
      d[1] = sample(s + 2);
      d[2] = sample(s);
      d[3] = channels == 4 ? sample(s + 6) : 255;
    }
  }

  // Follows whichever kind of profile libheif reports. One that is absent, empty or that libheif
  // cannot hand over gives a default converter, so the picture still decodes.
  SrgbConverter converter() const {
    switch (heif_image_handle_get_color_profile_type(handle_.get())) {
      case heif_color_profile_type_prof:
      case heif_color_profile_type_rICC: {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle_.get());
        std::string icc(size, '\0');
        if (size == 0 || heif_image_handle_get_raw_color_profile(handle_.get(), icc.data()).code !=
                             heif_error_Ok)
          return {};
        return SrgbConverter({reinterpret_cast<const uint8_t*>(icc.data()), icc.size()});
      }
      case heif_color_profile_type_nclx: {
        // libheif may hand out a profile along with an error: it is ours to free either way.
        heif_color_profile_nclx* nclx = nullptr;
        const heif_error error = heif_image_handle_get_nclx_color_profile(handle_.get(), &nclx);
        const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> owned(nclx);
        if (error.code != heif_error_Ok || !nclx) return {};
        return SrgbConverter::fromCodePoints(static_cast<uint16_t>(nclx->color_primaries),
                                             static_cast<uint16_t>(nclx->transfer_characteristics));
      }
      default:
        return {};
    }
  }

  // The order of the tests matters: libheif reports a passed security limit under its memory
  // allocation code, so that subcode comes first, or an oversized image would be called a lack of
  // memory. An error that matches no test ends as a damaged file with libheif's own message.
  void check(const heif_error& error) const {
    if (error.code == heif_error_Ok) return;
    const std::string detail = error.message ? error.message : "";
    if (error.subcode == heif_suberror_Security_limit_exceeded)
      throw ImageResourceError("Image too large: more than " + std::to_string(kMaxDimension) +
                               " pixels on a side");
    if (error.code == heif_error_Memory_allocation_error)
      throw ImageResourceError(std::string("Not enough memory to read the ") + name_ + " file");
    if (error.subcode == heif_suberror_End_of_data) throwTruncated();
    if (error.code == heif_error_Unsupported_filetype || error.subcode == heif_suberror_No_ftyp_box)
      throwNotThis(name_);
    if (error.code == heif_error_Unsupported_feature)
      throwUnsupported(std::string(name_) + " feature: " + detail);
    throwCorrupt(std::string("Damaged ") + name_ + " file: " + detail);
  }

  // Not copied: the name must outlive the reader, as the static kHeifName does.
  const char* name_;
  std::unique_ptr<heif_context, ContextDeleter> context_;
  // Declared after context_, so it is destroyed first and the handle is released before its
  // context.
  std::unique_ptr<heif_image_handle, HandleDeleter> handle_;
  ImageSize size_;
};

// Sniffing comes before libheif sees the data, so a foreign file is named as such. The size needs
// only the container parsed, no pixels decoded.
template <const char* Name, bool (*Sniff)(std::span<const uint8_t>)>
ImageSize readSize(const ImageSource& src) {
  if (!Sniff(src.data)) throwNotThis(Name);
  return HeifReader(src, Name).size();
}

template <const char* Name, bool (*Sniff)(std::span<const uint8_t>)>
Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  if (!Sniff(src.data)) throwNotThis(Name);
  return HeifReader(src, Name).decode();
}

// A named array, because a string literal cannot be a template argument.
constexpr char kHeifName[] = "HEIF";

constexpr Codec kHeif{kHeifName, sniffHeif, readSize<kHeifName, sniffHeif>,
                      decode<kHeifName, sniffHeif>};

}  // namespace

const Codec* libraryHeifCodec() { return &kHeif; }

}  // namespace scenerist::imaging::codecs
