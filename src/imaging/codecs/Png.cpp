// PNG through libpng: every colour type and bit depth, tRNS, interlacing; the default image.
// Large files are read in pieces as libpng asks for them.
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/ColorProfile.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Everything libpng's callbacks touch. Plain data only: libpng leaves by longjmp, which
// must not skip a destructor.
struct PngContext {
  const uint8_t* data;  // the bytes at hand: the source's, then each piece read from rest
  size_t size;
  size_t pos;
  ByteStream* rest;
  uint8_t* buffer;
  size_t bufferSize;
  bool truncated;
  bool readFailed;
  char message[200];
};

void readData(png_structp png, png_bytep out, png_size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  while (length > 0) {
    if (ctx->pos == ctx->size) {
      const ptrdiff_t n = ctx->rest ? ctx->rest->read(ctx->buffer, ctx->bufferSize) : 0;
      if (n <= 0) {
        (n < 0 ? ctx->readFailed : ctx->truncated) = true;
        png_error(png, "truncated");
      }
      ctx->data = ctx->buffer;
      ctx->size = static_cast<size_t>(n);
      ctx->pos = 0;
    }
    const size_t k = std::min(length, ctx->size - ctx->pos);
    std::memcpy(out, ctx->data + ctx->pos, k);
    ctx->pos += k;
    out += k;
    length -= k;
  }
}

void onError(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  if (!ctx->message[0]) std::snprintf(ctx->message, sizeof ctx->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Owns the libpng structures; destroyed on every path, also after an error.
class PngReader {
 public:
  explicit PngReader(const ImageSource& src)
      : ctx_{src.data.data(), src.data.size(), 0, src.rest, nullptr, 0, false, false, {}},
        fileSize_(src.size()) {
    if (src.rest) {
      // The file after its start comes in pieces: never all of it in memory at once.
      buffer_.resize(kPiece);
      ctx_.buffer = buffer_.data();
      ctx_.bufferSize = buffer_.size();
    }
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx_, onError, onWarning);
    if (!png_) throw ImageResourceError("Not enough memory to read the PNG file");
    info_ = png_create_info_struct(png_);
    if (!info_) {
      png_destroy_read_struct(&png_, nullptr, nullptr);
      throw ImageResourceError("Not enough memory to read the PNG file");
    }
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // The header up to the image data, with the limits checked.
  ImageSize readHeader() {
    if (ctx_.size < sizeof kSignature || std::memcmp(ctx_.data, kSignature, 8) != 0)
      throwNotFormat("PNG");
    if (!readInfo()) fail();
    const ImageSize size{png_get_image_width(png_, info_), png_get_image_height(png_, info_)};
    checkImageSize(size.width, size.height);
    // Deflate packs at most 1032 bytes into one, so a header promising more rows than the
    // file could hold is damaged; checked before libpng or we allocate anything that large.
    const uint64_t bitsPerPixel =
        uint64_t{png_get_bit_depth(png_, info_)} * png_get_channels(png_, info_);
    const uint64_t raw = ((size.width * bitsPerPixel + 7) / 8 + 1) * size.height;
    if (raw / 1032 > fileSize_) throwTruncated();
    // A colour image's embedded profile, unless an sRGB chunk says it is sRGB anyway.
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccSize = 0;
    if (!png_get_valid(png_, info_, PNG_INFO_sRGB) &&
        png_get_iCCP(png_, info_, &name, &compression, &icc, &iccSize) && icc)
      converter_ = SrgbConverter({icc, iccSize});
    return size;
  }

  void prepareRows() {
    int passes = 0;
    if (!setTransforms(&passes)) fail();
    passes_ = passes;
    if (direct_ == Direct::kRgb) rgb_.resize(size_t{png_get_image_width(png_, info_)} * 3);
  }

  // Interlaced rows come in several passes over the whole image: only whole bitmaps take them.
  bool interlaced() const { return passes_ > 1; }

  void readPixels(RowTarget out, uint32_t width, uint32_t height) {
    if (!readRows(out, width, height)) fail();
  }

 private:
  static constexpr size_t kPiece = 256 * 1024;

  bool readInfo() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &ctx_, readData);
    // Our own limit check follows and names the size; libpng's default would not.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Ancillary chunks whose contents we never use: skipping them saves their inflation.
    static const png_byte kIgnored[] = {'i', 'T', 'X', 't', 0,   't', 'E', 'X', 't',
                                        0,   'z', 'T', 'X', 't', 0,   's', 'P', 'L',
                                        'T', 0,   'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kIgnored, 5);
    png_set_chunk_malloc_max(png_, 8u << 20);
    // Image data goes to zlib in larger pieces than libpng's 8 KiB (checks unchanged).
    png_set_compression_buffer_size(png_, 32 * 1024);
    png_read_info(png_, info_);
    return true;
  }

  bool setTransforms(int* passes) {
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

  bool readRows(RowTarget out, uint32_t width, uint32_t height) {
    if (setjmp(png_jmpbuf(png_))) return false;
    if (passes_ > 1) {
      // Interlaced passes combine into the rows already written.
      for (int pass = 0; pass < passes_; ++pass)
        for (uint32_t y = 0; y < height; ++y) png_read_row(png_, out.bitmap->row(y), nullptr);
      converter_.convert(out.bitmap->data(), out.bitmap->stride(), width, height);
      return true;
    }
    for (uint32_t y = 0; y < height;) {
      const RowRoom room = out.room(y, std::min<uint32_t>(kBatch, height - y));
      for (uint32_t i = 0; i < room.rows; ++i) {
        uint8_t* row = room.data + i * room.stride;
        if (direct_ == Direct::kRgb) {
          // RGB rows land in a small buffer that stays in cache and spread out from there.
          png_read_row(png_, rgb_.data(), nullptr);
          rgbToBgra(rgb_.data(), width, row);
        } else {
          png_read_row(png_, row, nullptr);
          if (direct_ == Direct::kRgba) swapRedBlue(row, width);
        }
      }
      converter_.convert(room.data, room.stride, width, room.rows);
      out.done(y, room.rows);
      y += room.rows;
    }
    // The chunks after the image data are not needed: a damaged tail still shows the picture.
    return true;
  }

  [[noreturn]] void fail() {
    if (ctx_.readFailed) throw ImageError(ctx_.rest->error());
    if (ctx_.truncated) throwTruncated();
    throw ImageError(std::string("Damaged PNG file: ") + ctx_.message);
  }

  static constexpr uint32_t kBatch = 16;

  PngContext ctx_;
  uint64_t fileSize_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> rgb_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  int passes_ = 1;
  SrgbConverter converter_;
  enum class Direct { kNone, kRgb, kRgba } direct_ = Direct::kNone;
};

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= sizeof kSignature && std::memcmp(head.data(), kSignature, 8) == 0;
}

uint32_t bigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t crc32Of(const uint8_t* data, size_t size, uint32_t crc = 0) {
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

void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  putBigEndian(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  putBigEndian(out, crc32Of(out.data() + start, size + 4));
}

// An animated PNG whose default image is not part of the animation (its first frame control
// follows the image data): the first frame is then rebuilt as a PNG of its own from its fdAT
// chunks and placed on a transparent canvas of the image's size. Empty when the default
// image is the first frame, as in nearly every animated PNG, or for a plain PNG.
struct HiddenDefault {
  std::vector<uint8_t> framePng;
  uint32_t x = 0, y = 0;
};

std::optional<HiddenDefault> findHiddenDefault(std::span<const uint8_t> data) {
  bool animated = false, seenImageData = false;
  const uint8_t* ihdr = nullptr;
  std::vector<std::pair<const uint8_t*, size_t>> ancillary;  // PLTE, tRNS and the like
  std::optional<HiddenDefault> hidden;
  std::vector<uint8_t> frameData;
  size_t pos = 8;
  while (pos + 12 <= data.size()) {
    const uint32_t length = bigEndian(&data[pos]);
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
      const uint32_t w = bigEndian(body + 4), h = bigEndian(body + 8);
      hidden->x = bigEndian(body + 12);
      hidden->y = bigEndian(body + 16);
      const uint32_t width = ihdr ? bigEndian(ihdr) : 0, height = ihdr ? bigEndian(ihdr + 4) : 0;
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
      putChunk(out, "IHDR", header, 13);
      for (const auto& [chunk, size] : ancillary) out.insert(out.end(), chunk, chunk + size);
    } else if (is("fdAT") && hidden && length >= 4) {
      putChunk(hidden->framePng, "IDAT", body + 4, length - 4);
    } else if (is("IEND")) {
      break;
    } else if (!seenImageData && !is("fdAT")) {
      ancillary.emplace_back(&data[pos], whole);
    }
    pos += whole;
  }
  if (!hidden) return std::nullopt;
  putChunk(hidden->framePng, "IEND", nullptr, 0);
  return hidden;
}

// Bytes [offset, offset + size) of the source: from its start when they lie there, else
// from the file, leaving the decoder's reading where it was.
bool peek(const ImageSource& src, uint64_t offset, uint8_t* out, size_t size) {
  if (offset + size <= src.data.size()) {
    std::memcpy(out, src.data.data() + offset, size);
    return true;
  }
  if (!src.rest) return false;
  for (size_t done = 0; done < size;) {
    const ptrdiff_t n = src.rest->readAt(offset + done, out + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whether an animation control comes before the image data with no frame control ahead of
// it: only then can the default image lie outside the animation. Reads chunk headers only.
bool mayHideDefault(const ImageSource& src) {
  const uint64_t size = src.size();
  bool animated = false;
  int readsFromFile = 0;
  uint8_t head[8];
  for (uint64_t pos = 8; pos + 12 <= size;) {
    // Far more chunks before the image data than any writer puts there: not worth a search.
    if (pos + 8 > src.data.size() && ++readsFromFile > 1000) return false;
    if (!peek(src, pos, head, sizeof head)) return false;  // the decoder reports the damage
    auto is = [&](const char* type) { return std::memcmp(head + 4, type, 4) == 0; };
    if (is("IDAT")) return animated;
    if (is("fcTL") || is("IEND")) return false;
    if (is("acTL")) animated = true;
    const uint32_t length = bigEndian(head);
    if (length > size - pos - 12) return false;
    pos += uint64_t{length} + 12;
  }
  return false;
}

// The whole file in memory, for the rare image that needs a look at its end first.
std::vector<uint8_t> readAll(const ImageSource& src) {
  std::vector<uint8_t> all(src.size());
  std::memcpy(all.data(), src.data.data(), src.data.size());
  size_t done = src.data.size();
  while (done < all.size()) {
    const ptrdiff_t n = src.rest->readAt(done, all.data() + done, all.size() - done);
    if (n < 0) throw ImageError(src.rest->error());
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  all.resize(done);
  return all;
}

ImageSize readSize(const ImageSource& src) {
  PngReader reader(src);
  return reader.readHeader();
}

// The default image, its rows given to sink when it takes them.
Bitmap decodeDefault(const ImageSource& src, RowSink* sink) {
  PngReader reader(src);
  const ImageSize size = reader.readHeader();
  reader.prepareRows();
  if (sink && !reader.interlaced() && sink->begin(size.width, size.height)) {
    reader.readPixels(RowTarget{sink, nullptr}, size.width, size.height);
    return Bitmap();
  }
  Bitmap bitmap(size.width, size.height);
  reader.readPixels(RowTarget{nullptr, &bitmap}, size.width, size.height);
  return bitmap;
}

Bitmap decodeTo(const ImageSource& src, RowSink* sink) {
  if (!sniff(src.data)) throwNotFormat("PNG");
  if (!mayHideDefault(src)) return decodeDefault(src, sink);
  std::vector<uint8_t> whole;
  if (src.rest) whole = readAll(src);
  const ImageSource all = src.rest ? ImageSource{whole, src.path} : src;
  const std::optional<HiddenDefault> hidden = findHiddenDefault(all.data);
  if (!hidden) return decodeDefault(all, sink);
  const ImageSize size = readSize(all);
  const Bitmap frame = decodeDefault(ImageSource{hidden->framePng, src.path}, nullptr);
  Bitmap canvas(size.width, size.height);
  canvas.fillShape(0, 0, 0, 0);
  for (uint32_t y = 0; y < frame.height(); ++y)
    std::memcpy(canvas.row(hidden->y + y) + size_t{hidden->x} * 4, frame.row(y),
                size_t{frame.width()} * 4);
  return canvas;
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) { return decodeTo(src, nullptr); }

Bitmap decodeRows(const ImageSource& src, RowSink& sink) { return decodeTo(src, &sink); }

constexpr Codec kPng{"PNG", sniff, readSize, decode, decodeRows, true};

}  // namespace

const Codec* pngCodec() { return &kPng; }

}  // namespace scenerist::imaging::codecs
