// JPEG through libjpeg-turbo: decoded straight to BGRA, CMYK converted, EXIF orientation kept.
// A large file is read in pieces as libjpeg asks for them.
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/ColorProfile.h"
#include "imaging/codecs/Exif.h"

namespace scenerist::imaging::codecs {
namespace {

// Far more scans than any encoder writes; a damaged progressive file can loop on thousands.
constexpr int kMaxScans = 1000;
// The file after its start is read this much at a time, never all at once.
constexpr size_t kPiece = 256 * 1024;

// Everything libjpeg touches. Plain data only: errors leave by longjmp, which must not skip a
// destructor.
struct JpegContext {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_progress_mgr progress;
  jpeg_source_mgr source;
  ByteStream* rest;
  uint8_t* buffer;
  std::jmp_buf jump;
  bool truncated;
  bool tooManyScans;
  bool readFailed;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
  auto* ctx = reinterpret_cast<JpegContext*>(cinfo->client_data);
  if (!ctx->message[0]) (*cinfo->err->format_message)(cinfo, ctx->message);
  std::longjmp(ctx->jump, 1);
}

// Warnings about recoverable damage are ignored as every viewer does; running out of data
// is not: libjpeg would paint the rest grey.
void onMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    auto* ctx = reinterpret_cast<JpegContext*>(cinfo->client_data);
    ctx->truncated = true;
    std::longjmp(ctx->jump, 1);
  }
}

void onProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    reinterpret_cast<JpegContext*>(cinfo->client_data)->tooManyScans = true;
    std::longjmp(reinterpret_cast<JpegContext*>(cinfo->client_data)->jump, 1);
  }
}

// The source's start, then the rest of the file in pieces. The end of the data is the
// warning that onMessage turns into "truncated", as for a file in memory.
void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
  auto* ctx = reinterpret_cast<JpegContext*>(cinfo->client_data);
  const ptrdiff_t n = ctx->rest ? ctx->rest->read(ctx->buffer, kPiece) : 0;
  if (n < 0) {
    ctx->readFailed = true;
    std::longjmp(ctx->jump, 1);
  }
  if (n == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    ctx->source.next_input_byte = kEnd;
    ctx->source.bytes_in_buffer = sizeof kEnd;
    return TRUE;
  }
  ctx->source.next_input_byte = ctx->buffer;
  ctx->source.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& source = reinterpret_cast<JpegContext*>(cinfo->client_data)->source;
  size_t left = static_cast<size_t>(count);
  while (left > source.bytes_in_buffer) {
    left -= source.bytes_in_buffer;
    source.bytes_in_buffer = 0;
    fillInput(cinfo);
  }
  source.next_input_byte += left;
  source.bytes_in_buffer -= left;
}

class JpegReader {
 public:
  explicit JpegReader(const ImageSource& src) : src_(src) {
    std::memset(&ctx_, 0, sizeof ctx_);
    ctx_.cinfo.err = jpeg_std_error(&ctx_.err);
    ctx_.err.error_exit = onError;
    ctx_.err.emit_message = onMessage;
    ctx_.cinfo.client_data = &ctx_;
    if (src.rest) {
      buffer_.resize(kPiece);
      ctx_.rest = src.rest;
      ctx_.buffer = buffer_.data();
    }
  }
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&ctx_.cinfo);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  // The stored size, checked against the limits and the file's length; the orientation.
  ImageSize readHeader() {
    if (!sniff(src_.data)) throwNotFormat("JPEG");
    if (!Header()) fail();
    const jpeg_decompress_struct& c = ctx_.cinfo;
    checkImageSize(c.image_width, c.image_height);
    // A Huffman-coded scan spends at least one bit on each 8 x 8 block of its first
    // component, so a file can hold at most 512 pixels a byte (arithmetic coding can do better).
    if (!c.arith_code && uint64_t{c.image_width} * c.image_height > 512 * src_.size() + 65536)
      throwTruncated();
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
      if (m->marker == JPEG_APP0 + 1) {
        orientation_ = exifOrientation({m->data, m->data_length});
        if (orientation_ != 1) break;
      }
    }
    return oriented({c.image_width, c.image_height}, orientation_);
  }

  // The embedded profile of a colour image (CMYK and grey keep their plain conversion).
  void readProfile() {
    const J_COLOR_SPACE space = ctx_.cinfo.jpeg_color_space;
    if (space != JCS_YCbCr && space != JCS_RGB) return;
    JOCTET* icc = nullptr;
    unsigned int size = 0;
    if (!Profile(&icc, &size) || !icc) return;
    converter_ = SrgbConverter({icc, size});
    std::free(icc);
  }

  // The rows go to sink when it takes them (full size, upright already), and the bitmap
  // returned is then empty.
  Bitmap decode(const DecodeOptions& options, RowSink* sink = nullptr) {
    ImageSize want{options.minWidth, options.minHeight};
    if (swapsAxes(orientation_)) std::swap(want.width, want.height);
    const bool cmyk =
        ctx_.cinfo.jpeg_color_space == JCS_CMYK || ctx_.cinfo.jpeg_color_space == JCS_YCCK;
    const int scale = scaleFor(want);
    if (!startDecompress(scale, cmyk)) fail();
    const jpeg_decompress_struct& c = ctx_.cinfo;
    const bool streamed =
        sink && scale == 8 && orientation_ == 1 && sink->begin(c.output_width, c.output_height);
    Bitmap bitmap;
    if (!streamed) bitmap = Bitmap(c.output_width, c.output_height);
    // Photoshop writes CMYK inverted and marks it with its Adobe segment.
    const bool inverted = c.saw_Adobe_marker;
    std::vector<uint8_t> cmykRows;
    if (cmyk)
      cmykRows.resize(size_t{c.output_width} * 4 * kBatch);
    else
      readProfile();
    const RowTarget out{streamed ? sink : nullptr, streamed ? nullptr : &bitmap};
    if (!readRows(out, cmyk ? cmykRows.data() : nullptr, inverted)) fail();
    if (streamed) return bitmap;
    return applyOrientation(std::move(bitmap), orientation_);
  }

  static bool sniff(std::span<const uint8_t> head) {
    return head.size() >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
  }

 private:
  static constexpr int kBatch = 16;

  bool Header() {
    if (setjmp(ctx_.jump)) return false;
    jpeg_create_decompress(&ctx_.cinfo);
    created_ = true;
    ctx_.progress.progress_monitor = onProgress;
    ctx_.cinfo.progress = &ctx_.progress;
    ctx_.source.next_input_byte = src_.data.data();
    ctx_.source.bytes_in_buffer = src_.data.size();
    ctx_.source.init_source = initSource;
    ctx_.source.fill_input_buffer = fillInput;
    ctx_.source.skip_input_data = skipInput;
    ctx_.source.resync_to_restart = jpeg_resync_to_restart;
    ctx_.source.term_source = termSource;
    ctx_.cinfo.src = &ctx_.source;
    jpeg_save_markers(&ctx_.cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&ctx_.cinfo, JPEG_APP0 + 2, 0xffff);  // ICC profile pieces
    jpeg_read_header(&ctx_.cinfo, TRUE);
    return true;
  }

  // The smallest DCT scale M/8 that still gives at least the wanted size.
  int scaleFor(ImageSize want) const {
    if (want.width == 0 && want.height == 0) return 8;
    const uint64_t w = ctx_.cinfo.image_width, h = ctx_.cinfo.image_height;
    for (int m = 1; m < 8; ++m)
      if ((w * m + 7) / 8 >= want.width && (h * m + 7) / 8 >= want.height) return m;
    return 8;
  }

  bool Profile(JOCTET** icc, unsigned int* size) {
    if (setjmp(ctx_.jump)) return false;
    return jpeg_read_icc_profile(&ctx_.cinfo, icc, size);
  }

  bool startDecompress(int scale, bool cmyk) {
    if (setjmp(ctx_.jump)) return false;
    ctx_.cinfo.scale_num = static_cast<unsigned>(scale);
    ctx_.cinfo.scale_denom = 8;
    ctx_.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&ctx_.cinfo);
    return true;
  }

  bool readRows(RowTarget out, uint8_t* cmykRows, bool inverted) {
    if (setjmp(ctx_.jump)) return false;
    jpeg_decompress_struct& c = ctx_.cinfo;
    const uint32_t width = c.output_width;
    JSAMPROW rows[kBatch];
    while (c.output_scanline < c.output_height) {
      const uint32_t first = c.output_scanline;
      const RowRoom room = out.room(first, std::min<uint32_t>(kBatch, c.output_height - first));
      for (uint32_t i = 0; i < room.rows; ++i)
        rows[i] = cmykRows ? cmykRows + size_t{i} * width * 4 : room.data + i * room.stride;
      const JDIMENSION got = jpeg_read_scanlines(&c, rows, room.rows);
      if (!cmykRows) {
        converter_.convert(room.data, room.stride, width, got);
        out.done(first, got);
        continue;
      }
      for (JDIMENSION i = 0; i < got; ++i) {
        const uint8_t* s = rows[i];
        uint8_t* d = room.data + i * room.stride;
        for (uint32_t x = 0; x < width; ++x, s += 4, d += 4) {
          // Ink left over: with inverted values each byte already is 255 - ink.
          const uint32_t cc = inverted ? s[0] : 255 - s[0];
          const uint32_t m = inverted ? s[1] : 255 - s[1];
          const uint32_t y = inverted ? s[2] : 255 - s[2];
          const uint32_t k = inverted ? s[3] : 255 - s[3];
          d[0] = static_cast<uint8_t>((y * k + 127) / 255);
          d[1] = static_cast<uint8_t>((m * k + 127) / 255);
          d[2] = static_cast<uint8_t>((cc * k + 127) / 255);
          d[3] = 255;
        }
      }
      out.done(first, got);
    }
    return true;
  }

  [[noreturn]] void fail() {
    if (ctx_.readFailed) throw ImageError(ctx_.rest->error());
    if (ctx_.truncated) throwTruncated();
    if (ctx_.tooManyScans) throw ImageError("Damaged JPEG file: too many scans");
    const int code = ctx_.err.msg_code;
    if (code == JERR_NO_SOI) throwNotFormat("JPEG");
    if (code == JERR_IMAGE_TOO_BIG)  // past JPEG's own limit of 65,500 a side
      throwTooLarge(ctx_.cinfo.image_width, ctx_.cinfo.image_height);
    if (code == JERR_BAD_PRECISION)
      throwUnsupported("JPEG sample precision: " + std::to_string(ctx_.cinfo.data_precision) +
                       " bits");
    if (code == JERR_SOF_UNSUPPORTED)
      throwUnsupported("JPEG kind: lossless or hierarchical coding");
    if (code == JERR_CONVERSION_NOTIMPL || code == JERR_BAD_J_COLORSPACE)
      throwUnsupported("JPEG colour layout of " + std::to_string(ctx_.cinfo.num_components) +
                       " components");
    if (code == JERR_OUT_OF_MEMORY)
      throw ImageResourceError("Not enough memory to read the JPEG file");
    throw ImageError(std::string("Damaged JPEG file: ") + ctx_.message);
  }

  const ImageSource& src_;
  JpegContext ctx_;
  std::vector<uint8_t> buffer_;
  bool created_ = false;
  int orientation_ = 1;
  SrgbConverter converter_;
};

bool sniff(std::span<const uint8_t> head) { return JpegReader::sniff(head); }

ImageSize readSize(const ImageSource& src) {
  JpegReader reader(src);
  return reader.readHeader();
}

Bitmap decode(const ImageSource& src, const DecodeOptions& options) {
  JpegReader reader(src);
  reader.readHeader();
  return reader.decode(options);
}

Bitmap decodeRows(const ImageSource& src, RowSink& sink) {
  JpegReader reader(src);
  reader.readHeader();
  return reader.decode(DecodeOptions{}, &sink);
}

constexpr Codec kJpeg{"JPEG", sniff, readSize, decode, decodeRows, true};

}  // namespace

const Codec* jpegCodec() { return &kJpeg; }

}  // namespace scenerist::imaging::codecs
