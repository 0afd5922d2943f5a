// PNG through libpng: every colour type and bit depth, tRNS, interlacing; the default image.
#include <png.h>

#include <array>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging::codecs {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Everything libpng's callbacks touch. Plain data only: libpng leaves by longjmp, which
// must not skip a destructor.
struct PngContext {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool truncated;
  char message[200];
};

void ReadData(png_structp png, png_bytep out, png_size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > ctx->size - ctx->pos) {
    ctx->truncated = true;
    png_error(png, "truncated");
  }
  std::memcpy(out, ctx->data + ctx->pos, length);
  ctx->pos += length;
}

void OnError(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  if (!ctx->message[0]) std::snprintf(ctx->message, sizeof ctx->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Owns the libpng structures; destroyed on every path, also after an error.
class PngReader {
 public:
  explicit PngReader(const ImageSource& src)
      : ctx_{src.data.data(), src.data.size(), 0, false, {}} {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx_, OnError, OnWarning);
    if (!png_) throw ImageError("Not enough memory to read the PNG file");
    info_ = png_create_info_struct(png_);
    if (!info_) {
      png_destroy_read_struct(&png_, nullptr, nullptr);
      throw ImageError("Not enough memory to read the PNG file");
    }
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // The header up to the image data, with the limits checked.
  ImageSize ReadHeader() {
    if (ctx_.size < sizeof kSignature || std::memcmp(ctx_.data, kSignature, 8) != 0)
      ThrowNotFormat("PNG");
    if (!ReadInfo()) Fail();
    const ImageSize size{png_get_image_width(png_, info_), png_get_image_height(png_, info_)};
    CheckImageSize(size.width, size.height);
    // Deflate packs at most 1032 bytes into one, so a header promising more rows than the
    // file could hold is damaged; checked before libpng or we allocate anything that large.
    const uint64_t bitsPerPixel =
        uint64_t{png_get_bit_depth(png_, info_)} * png_get_channels(png_, info_);
    const uint64_t raw = ((size.width * bitsPerPixel + 7) / 8 + 1) * size.height;
    if (raw / 1032 > ctx_.size) ThrowTruncated();
    return size;
  }

  void PrepareRows() {
    int passes = 0;
    if (!SetTransforms(&passes)) Fail();
    passes_ = passes;
  }

  void ReadPixels(Bitmap& bitmap) {
    if (!ReadRows(bitmap.data(), bitmap.stride(), bitmap.width(), bitmap.height(), passes_)) Fail();
  }

 private:
  bool ReadInfo() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &ctx_, ReadData);
    // Our own limit check follows and names the size; libpng's default would not.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Ancillary chunks whose contents we never use: skipping them saves their inflation.
    static const png_byte kIgnored[] = {'i', 'C', 'C', 'P', 0, 'i', 'T', 'X', 't', 0,
                                        't', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0,
                                        's', 'P', 'L', 'T', 0, 'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kIgnored, 6);
    png_set_chunk_malloc_max(png_, 8u << 20);
    png_read_info(png_, info_);
    return true;
  }

  bool SetTransforms(int* passes) {
    if (setjmp(png_jmpbuf(png_))) return false;
    const int colorType = png_get_color_type(png_, info_);
    const int depth = png_get_bit_depth(png_, info_);
    // The everyday 8-bit RGB and RGBA rows are turned into BGRA by our own loop: libpng's
    // transforms make a pass over the row each, which costs a quarter more in all.
    if (depth == 8 && !png_get_valid(png_, info_, PNG_INFO_tRNS) &&
        png_get_interlace_type(png_, info_) == PNG_INTERLACE_NONE &&
        (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)) {
      direct_ = colorType == PNG_COLOR_TYPE_RGB ? Direct::kRgb : Direct::kRgba;
      *passes = 1;
      png_read_update_info(png_, info_);
      return true;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
    if (png_get_valid(png_, info_, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png_);
    if (depth == 16) png_set_scale_16(png_);  // rounds, where strip_16 would truncate
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png_);
    png_set_bgr(png_);
    png_set_add_alpha(png_, 0xff, PNG_FILLER_AFTER);
    *passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    return true;
  }

  bool ReadRows(uint8_t* pixels, size_t stride, uint32_t width, uint32_t height, int passes) {
    if (setjmp(png_jmpbuf(png_))) return false;
    if (direct_ == Direct::kRgb) {
      for (uint32_t y = 0; y < height; ++y) {
        // RGB lands in the row's last three quarters and spreads forward into BGRA: each
        // pixel is read before its four bytes can reach it.
        uint8_t* row = pixels + y * stride;
        const uint8_t* src = row + width;
        png_read_row(png_, row + width, nullptr);
        static_assert(std::endian::native == std::endian::little);
        auto* out = reinterpret_cast<uint32_t*>(row);
        for (uint32_t x = 0; x < width; ++x, src += 3) {
          // One little-endian word per pixel: B, G, R, A in memory.
          out[x] = 0xff000000u | uint32_t{src[0]} << 16 | uint32_t{src[1]} << 8 | src[2];
        }
      }
      return true;
    }
    if (direct_ == Direct::kRgba) {
      for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + y * stride;
        png_read_row(png_, row, nullptr);
        for (uint32_t x = 0; x < width; ++x, row += 4) std::swap(row[0], row[2]);
      }
      return true;
    }
    // Interlaced passes combine into the rows already written.
    for (int pass = 0; pass < passes; ++pass)
      for (uint32_t y = 0; y < height; ++y) png_read_row(png_, pixels + y * stride, nullptr);
    // The chunks after the image data are not needed: a damaged tail still shows the picture.
    return true;
  }

  [[noreturn]] void Fail() {
    if (ctx_.truncated) ThrowTruncated();
    throw ImageError(std::string("Damaged PNG file: ") + ctx_.message);
  }

  PngContext ctx_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int passes_ = 1;
  enum class Direct { kNone, kRgb, kRgba } direct_ = Direct::kNone;
};

bool Sniff(std::span<const uint8_t> head) {
  return head.size() >= sizeof kSignature && std::memcmp(head.data(), kSignature, 8) == 0;
}

uint32_t BigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  PutBigEndian(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  PutBigEndian(out, Crc32(out.data() + start, size + 4));
}

// An animated PNG whose default image is not part of the animation (its first frame control
// follows the image data): the first frame is then rebuilt as a PNG of its own from its fdAT
// chunks and placed on a transparent canvas of the image's size. Empty when the default
// image is the first frame, as in nearly every animated PNG, or for a plain PNG.
struct HiddenDefault {
  std::vector<uint8_t> framePng;
  uint32_t x = 0, y = 0;
};

std::optional<HiddenDefault> FindHiddenDefault(std::span<const uint8_t> data) {
  bool animated = false, seenImageData = false;
  const uint8_t* ihdr = nullptr;
  std::vector<std::pair<const uint8_t*, size_t>> ancillary;  // PLTE, tRNS and the like
  std::optional<HiddenDefault> hidden;
  std::vector<uint8_t> frameData;
  size_t pos = 8;
  while (pos + 12 <= data.size()) {
    const uint32_t length = BigEndian(&data[pos]);
    if (length > data.size() - pos - 12) break;  // the decoder reports the damage
    const uint8_t* type = &data[pos + 4];
    const uint8_t* body = &data[pos + 8];
    const size_t whole = size_t{length} + 12;
    auto is = [&](const char* t) { return std::memcmp(type, t, 4) == 0; };
    if (is("IHDR") && length == 13) {
      ihdr = body;
    } else if (is("acTL")) {
      animated = true;
    } else if (is("IDAT")) {
      seenImageData = true;
    } else if (is("fcTL")) {
      if (!animated || !seenImageData || length < 26) return std::nullopt;  // frame one shows
      if (hidden) break;  // the end of the first frame
      hidden = HiddenDefault{};
      const uint32_t w = BigEndian(body + 4), h = BigEndian(body + 8);
      hidden->x = BigEndian(body + 12);
      hidden->y = BigEndian(body + 16);
      const uint32_t width = ihdr ? BigEndian(ihdr) : 0, height = ihdr ? BigEndian(ihdr + 4) : 0;
      if (w == 0 || h == 0 || w > width || h > height || hidden->x > width - w ||
          hidden->y > height - h)
        throw ImageError("Damaged PNG file: the first frame lies outside the image");
      uint8_t header[13];
      std::memcpy(header, ihdr, 13);
      for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
      }
      auto& out = hidden->framePng;
      out.assign(kSignature, kSignature + 8);
      PutChunk(out, "IHDR", header, 13);
      for (const auto& [chunk, size] : ancillary) out.insert(out.end(), chunk, chunk + size);
    } else if (is("fdAT") && hidden && length >= 4) {
      PutChunk(hidden->framePng, "IDAT", body + 4, length - 4);
    } else if (is("IEND")) {
      break;
    } else if (!seenImageData && !is("fdAT")) {
      ancillary.emplace_back(&data[pos], whole);
    }
    pos += whole;
  }
  if (!hidden) return std::nullopt;
  PutChunk(hidden->framePng, "IEND", nullptr, 0);
  return hidden;
}

ImageSize ReadSize(const ImageSource& src) {
  PngReader reader(src);
  return reader.ReadHeader();
}

Bitmap DecodeDefault(const ImageSource& src) {
  PngReader reader(src);
  const ImageSize size = reader.ReadHeader();
  reader.PrepareRows();
  Bitmap bitmap(size.width, size.height);
  reader.ReadPixels(bitmap);
  return bitmap;
}

Bitmap Decode(const ImageSource& src, const DecodeOptions&) {
  if (!Sniff(src.data)) ThrowNotFormat("PNG");
  const std::optional<HiddenDefault> hidden = FindHiddenDefault(src.data);
  if (!hidden) return DecodeDefault(src);
  const ImageSize size = ReadSize(src);
  const Bitmap frame = DecodeDefault(ImageSource{hidden->framePng, src.path});
  Bitmap canvas(size.width, size.height);
  canvas.Fill(0, 0, 0, 0);
  for (uint32_t y = 0; y < frame.height(); ++y)
    std::memcpy(canvas.row(hidden->y + y) + size_t{hidden->x} * 4, frame.row(y),
                size_t{frame.width()} * 4);
  return canvas;
}

constexpr Codec kPng{"PNG", Sniff, ReadSize, Decode};

}  // namespace

const Codec* Png() { return &kPng; }

}  // namespace scenerist::imaging::codecs
