// Paint Shop Pro images, format versions 3 to 8: the full-size composite image when the file
// holds one, else the first raster layer on a transparent canvas. Channels are stored one
// after another, uncompressed, run-length or zlib coded; 1-, 4- and 8-bit paletted, 8-bit grey
// and 24-bit colour, with a transparency mask channel when the image has one.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

constexpr char kSignature[] = "Paint Shop Pro Image File\n\x1a";  // NULs follow to 32 bytes
constexpr size_t kSignatureBytes = sizeof(kSignature) - 1;
constexpr size_t kFileHeader = 36;  // signature, major and minor version

// Block identifiers.
constexpr uint16_t kImageBlock = 0;
constexpr uint16_t kColourBlock = 2;
constexpr uint16_t kLayerBankBlock = 3;
constexpr uint16_t kLayerBlock = 4;
constexpr uint16_t kChannelBlock = 5;
constexpr uint16_t kCompositeImageBlock = 9;
constexpr uint16_t kCompositeBankBlock = 16;
constexpr uint16_t kCompositeAttributesBlock = 17;
constexpr uint16_t kJpegBlock = 18;

constexpr unsigned kNone = 0, kRle = 1, kLz77 = 2, kJpeg = 3;

[[noreturn]] void damaged(const std::string& what) {
  throwCorrupt("Damaged Paint Shop Pro file: " + what);
}

struct File {
  std::span<const uint8_t> bytes;
  unsigned major = 0;
  // Version 3 block headers carry the length of the block's leading chunk; later versions
  // put a length at the start of each chunk instead.
  size_t blockHeader() const { return major == 3 ? 14 : 10; }
  const uint8_t* at(size_t offset) const { return bytes.data() + offset; }
};

struct Block {
  uint16_t id = 0;
  size_t body = 0;  // first byte after the header
  size_t end = 0;   // first byte after the block
  uint32_t leading = 0;
};

// The block whose header starts at `at`, which must end by `limit`.
Block readBlock(const File& f, size_t at, size_t limit) {
  needBytes(f.bytes, at, f.blockHeader());
  if (limit - at < f.blockHeader()) damaged("a block overruns the block that holds it");
  const uint8_t* p = f.at(at);
  if (std::memcmp(p, "~BK\0", 4) != 0) damaged("a block header is missing its marker");
  Block b;
  b.id = le16(p + 4);
  b.leading = f.major == 3 ? le32(p + 6) : 0;
  b.body = at + f.blockHeader();
  const uint64_t end = uint64_t{b.body} + le32(p + (f.major == 3 ? 10 : 6));
  if (end > f.bytes.size()) throwTruncated();
  if (end > limit) damaged("a block overruns the block that holds it");
  b.end = static_cast<size_t>(end);
  return b;
}

// The chunk that opens a block: its fields start at `at`; sub-blocks follow from `end`.
struct Chunk {
  size_t at = 0, end = 0;
};

Chunk readChunk(const File& f, const Block& b, size_t fields) {
  Chunk c;
  uint64_t end;
  if (f.major == 3) {
    c.at = b.body;
    end = uint64_t{b.body} + b.leading;
  } else {
    if (b.end - b.body < 4) damaged("a block is too short for its contents");
    c.at = b.body + 4;
    end = uint64_t{b.body} + le32(f.at(b.body));
  }
  if (end > b.end || end < c.at + uint64_t{fields})
    damaged("a block is too short for its contents");
  c.end = static_cast<size_t>(end);
  return c;
}

struct Attributes {
  uint32_t width = 0, height = 0;
  unsigned compression = 0, depth = 0;
  bool grey = false;
};

unsigned majorVersion(std::span<const uint8_t> file) {
  if (file.size() < kSignatureBytes || std::memcmp(file.data(), kSignature, kSignatureBytes) != 0)
    throwNotFormat("Paint Shop Pro");
  needBytes(file, 0, kFileHeader);
  const unsigned major = le16(file.data() + 32);
  if (major < 3 || major > 8)
    throwUnsupported("Paint Shop Pro format version: " + std::to_string(major));
  return major;
}

void checkDepth(unsigned depth) {
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
    throwUnsupported("Paint Shop Pro depth: " + std::to_string(depth) + " bits");
}

void checkCompression(unsigned compression) {
  if (compression > kLz77)
    throwUnsupported("Paint Shop Pro compression: " + std::to_string(compression));
}

// The General Image Attributes block, always the first.
Attributes readAttributes(const File& f) {
  const Block b = readBlock(f, kFileHeader, f.bytes.size());
  if (b.id != kImageBlock) damaged("the image attributes do not come first");
  const uint8_t* p = f.at(readChunk(f, b, 38).at);
  Attributes a;
  const auto width = static_cast<int32_t>(le32(p)), height = static_cast<int32_t>(le32(p + 4));
  if (width <= 0 || height <= 0) damaged("the image has no pixels");
  a.width = static_cast<uint32_t>(width);
  a.height = static_cast<uint32_t>(height);
  a.compression = le16(p + 17);
  a.depth = le16(p + 19);
  a.grey = p[27] != 0 && a.depth <= 8;
  checkImageSize(a.width, a.height);
  checkCompression(a.compression);
  checkDepth(a.depth);
  return a;
}

// A Color Palette block: a count, then that many blue-green-red-unused entries.
Palette readPalette(const File& f, const Block& b) {
  const Chunk c = readChunk(f, b, 4);
  const uint32_t count = le32(f.at(c.at));
  if (count > 256) damaged("a palette of " + std::to_string(count) + " colours");
  if (b.end - c.end < size_t{count} * 4) damaged("the palette is cut short");
  Palette pal;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = f.at(c.end + 4 * size_t{i});
    pal.set(i, e[2], e[1], e[0]);
  }
  pal.count = count;
  return pal;
}

enum class Role { kSingle, kRed, kGreen, kBlue, kAlpha };

struct Channel {
  Role role = Role::kSingle;
  std::span<const uint8_t> data;
  uint32_t uncompressed = 0;
};

// A bitmap to decode: a layer's or the composite's, with where it sits on the canvas.
struct Raster {
  uint32_t width = 0, height = 0;
  int64_t left = 0, top = 0;
  unsigned depth = 0, compression = 0;
  bool grey = false;
  uint8_t opacity = 255;
  std::optional<Palette> palette;
  std::vector<Channel> channels;
};

// Bitmap types 0 and 8 are a layer's and the composite's colours, 1 and 9 their transparency;
// masks, selections and thumbnails are not part of the picture.
void readChannel(const File& f, const Block& b, Raster& raster) {
  const Chunk c = readChunk(f, b, 12);
  const uint8_t* p = f.at(c.at);
  const uint32_t compressed = le32(p), uncompressed = le32(p + 4);
  const unsigned bitmap = le16(p + 8), type = le16(p + 10);
  if (b.end - c.end < compressed) damaged("a channel's data passes the end of its block");
  Channel ch;
  ch.data = f.bytes.subspan(c.end, compressed);
  ch.uncompressed = uncompressed;
  if (bitmap == 0 || bitmap == 8) {
    if (type > 3) damaged("a channel of unknown type " + std::to_string(type));
    ch.role = static_cast<Role>(type);
  } else if (bitmap == 1 || bitmap == 9) {
    ch.role = Role::kAlpha;
  } else {
    return;
  }
  // One of each: a file that repeats a channel cannot multiply the work.
  for (const Channel& seen : raster.channels)
    if (seen.role == ch.role) return;
  raster.channels.push_back(ch);
}

// The channel blocks (and a palette) from `at` to the end of the block that holds them.
void readChannels(const File& f, size_t at, size_t end, Raster& raster) {
  while (at < end) {
    const Block b = readBlock(f, at, end);
    if (b.id == kChannelBlock) readChannel(f, b, raster);
    if (b.id == kColourBlock) raster.palette = readPalette(f, b);
    at = b.end;
  }
}

// The full-size composite of the Composite Image Bank: `count` attribute blocks, then the
// images in the same order. A JPEG-coded one is decoded straight away into `jpeg`.
bool readComposite(const File& f, const Block& bank, const Attributes& a, Raster& raster,
                   std::optional<Bitmap>& jpeg) {
  const Chunk info = readChunk(f, bank, 4);
  const uint32_t count = le32(f.at(info.at));
  if (count > (bank.end - info.end) / f.blockHeader()) damaged("the composite images are missing");
  size_t at = info.end;
  std::optional<uint32_t> chosen;
  for (uint32_t i = 0; i < count; ++i) {
    const Block b = readBlock(f, at, bank.end);
    if (b.id != kCompositeAttributesBlock) damaged("a composite image has no attributes");
    const uint8_t* p = f.at(readChunk(f, b, 20).at);
    const uint32_t width = le32(p), height = le32(p + 4);
    const unsigned depth = le16(p + 8), compression = le16(p + 10), type = le16(p + 18);
    if (!chosen && type == 0 && width == a.width && height == a.height) {
      chosen = i;
      raster.depth = depth;
      raster.compression = compression;
    }
    at = b.end;
  }
  if (!chosen) return false;
  for (uint32_t i = 0; i < *chosen; ++i) at = readBlock(f, at, bank.end).end;
  const Block b = readBlock(f, at, bank.end);
  raster.width = a.width, raster.height = a.height;
  raster.grey = a.grey && raster.depth <= 8;
  if (raster.compression == kJpeg) {
    if (b.id != kJpegBlock) damaged("the composite image is not where its attributes say");
    const Chunk c = readChunk(f, b, 10);
    const uint32_t length = le32(f.at(c.at));
    if (b.end - c.end < length) damaged("the composite image passes the end of its block");
    jpeg = jpegCodec()->decode(ImageSource{f.bytes.subspan(c.end, length), {}}, DecodeOptions{});
    if (jpeg->width() != a.width || jpeg->height() != a.height)
      damaged("the composite image has the wrong size");
    return true;
  }
  if (b.id != kCompositeImageBlock) damaged("the composite image is not where its attributes say");
  checkDepth(raster.depth);
  checkCompression(raster.compression);
  readChannels(f, readChunk(f, b, 4).end, b.end, raster);
  return true;
}

// The first raster layer that has pixels. Layer types 1 and 2 (raster, floating selection)
// hold pixels from version 4 on; version 3 knew no other kind.
bool readFirstLayer(const File& f, const Block& bank, const Attributes& a, Raster& raster) {
  for (size_t at = bank.body; at < bank.end;) {
    const Block b = readBlock(f, at, bank.end);
    at = b.end;
    if (b.id != kLayerBlock) continue;
    const uint8_t* p;
    size_t channels;
    if (f.major == 3) {
      const Chunk c = readChunk(f, b, 375);
      p = f.at(c.at + 256);  // after the fixed-size name
      channels = c.end;
    } else {
      const Chunk c = readChunk(f, b, 2);
      const size_t name = le16(f.at(c.at));
      if (c.end - c.at < 2 + name + 72) damaged("a block is too short for its contents");
      p = f.at(c.at + 2 + name);
      if (p[0] != 1 && p[0] != 2) continue;
      // The Layer Bitmap Information chunk: its length, the bitmap and channel counts.
      if (b.end - c.end < 8) damaged("a block is too short for its contents");
      const uint64_t bitmapInfo = uint64_t{c.end} + le32(f.at(c.end));
      if (bitmapInfo > b.end || bitmapInfo < c.end + 8)
        damaged("a block is too short for its contents");
      channels = static_cast<size_t>(bitmapInfo);
    }
    const auto rect = [p](size_t field) { return static_cast<int32_t>(le32(p + field)); };
    // The saved rectangle is the part of the layer's rectangle that holds pixels.
    const int64_t width = int64_t{rect(25)} - rect(17), height = int64_t{rect(29)} - rect(21);
    if (width <= 0 || height <= 0) continue;
    checkImageSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    raster.width = static_cast<uint32_t>(width);
    raster.height = static_cast<uint32_t>(height);
    raster.left = int64_t{rect(1)} + rect(17);
    raster.top = int64_t{rect(5)} + rect(21);
    raster.opacity = p[33];
    raster.depth = a.depth;
    raster.compression = a.compression;
    raster.grey = a.grey;
    readChannels(f, channels, b.end, raster);
    return true;
  }
  return false;
}

// One channel's bytes in order, whatever its compression.
class ChannelStream {
 public:
  ChannelStream(const Channel& ch, unsigned compression) : data_(ch.data), mode_(compression) {
    if (mode_ == kLz77) {
      zs_.next_in = const_cast<Bytef*>(data_.data());
      zs_.avail_in = static_cast<uInt>(data_.size());
      if (inflateInit(&zs_) != Z_OK) throw ImageResourceError("Out of memory for zlib");
      open_ = true;
    }
  }
  ~ChannelStream() {
    if (open_) inflateEnd(&zs_);
  }
  ChannelStream(const ChannelStream&) = delete;
  ChannelStream& operator=(const ChannelStream&) = delete;

  void read(uint8_t* out, size_t n) {
    if (mode_ == kNone) {
      if (data_.size() - pos_ < n) damaged("a channel ends early");
      std::memcpy(out, data_.data() + pos_, n);
      pos_ += n;
    } else if (mode_ == kRle) {
      readRuns(out, n);
    } else {
      inflateInto(out, n);
    }
  }

 private:
  // A count byte above 128 repeats the next byte (count - 128) times; otherwise `count`
  // literal bytes follow. Runs may cross rows.
  void readRuns(uint8_t* out, size_t n) {
    size_t x = 0;
    while (x < n) {
      if (pending_ == 0) {
        if (pos_ == data_.size()) damaged("a channel ends early");
        const uint8_t code = data_[pos_++];
        repeat_ = code > 128;
        pending_ = repeat_ ? code - 128u : code;
        if (repeat_) {
          if (pos_ == data_.size()) damaged("a channel ends early");
          value_ = data_[pos_++];
        }
      }
      const size_t take = std::min<size_t>(pending_, n - x);
      if (repeat_) {
        std::memset(out + x, value_, take);
      } else {
        if (data_.size() - pos_ < take) damaged("a channel ends early");
        std::memcpy(out + x, data_.data() + pos_, take);
        pos_ += take;
      }
      x += take;
      pending_ -= static_cast<unsigned>(take);
    }
  }

  void inflateInto(uint8_t* out, size_t n) {
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(n);
    while (zs_.avail_out > 0) {
      const int rc = inflate(&zs_, Z_SYNC_FLUSH);
      if (rc == Z_STREAM_END && zs_.avail_out > 0) damaged("a channel ends early");
      if (rc == Z_BUF_ERROR) damaged("a channel ends early");
      if (rc == Z_MEM_ERROR) throw ImageResourceError("Out of memory for zlib");
      if (rc != Z_OK && rc != Z_STREAM_END) damaged("a channel's compressed data is corrupt");
    }
  }

  std::span<const uint8_t> data_;
  unsigned mode_;
  size_t pos_ = 0;
  unsigned pending_ = 0;
  bool repeat_ = false;
  uint8_t value_ = 0;
  z_stream zs_{};
  bool open_ = false;
};

size_t pad4(size_t n) { return (n + 3) & ~size_t{3}; }

// Bytes of one stored row. Rows of 8 bits and more are stored tight; 1- and 4-bit rows end on
// a 4-byte boundary. The channel's stated length settles which when it matches one of them.
size_t rowStride(uint32_t width, unsigned bits, uint32_t height, uint32_t stated) {
  const size_t tight = (size_t{width} * bits + 7) / 8;
  if (stated == pad4(tight) * height) return pad4(tight);
  if (stated == tight * height) return tight;
  return bits < 8 ? pad4(tight) : tight;
}

// Largest growth of each coding: runs of 127 from two bytes, and zlib's 1032 to 1.
uint64_t mostBytesFrom(size_t coded, unsigned compression) {
  if (compression == kNone) return coded;
  if (compression == kRle) return uint64_t{coded} * 64;
  return uint64_t{coded} * 1032 + 64;
}

// The channels a raster draws from: its transparency, and its colour planes or its single one.
bool usedChannel(const Channel& ch, bool colour) {
  return ch.role == Role::kAlpha || (colour ? ch.role != Role::kSingle : ch.role == Role::kSingle);
}

// The palette of a single-channel raster: a grey ramp of its depth, or the file's own.
const Palette* singleChannelPalette(const Raster& r, unsigned bits, Palette& greys) {
  if (!r.grey) {
    if (!r.palette) damaged("the palette is missing");
    return &*r.palette;
  }
  const unsigned top = (1u << bits) - 1;
  for (unsigned i = 0; i <= top; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / top);
    greys.set(i, v, v, v);
  }
  greys.count = top + 1;
  return &greys;
}

// Every colour channel must be there, and hold enough bytes, before the canvas is made.
void checkChannels(const Raster& r, bool colour, unsigned bits) {
  size_t colours = 0;
  for (const Channel& ch : r.channels) {
    if (!usedChannel(ch, colour)) continue;
    colours += ch.role != Role::kAlpha;
    const unsigned chBits = ch.role == Role::kAlpha || colour ? 8 : bits;
    const size_t stride = rowStride(r.width, chBits, r.height, ch.uncompressed);
    if (mostBytesFrom(ch.data.size(), r.compression) < uint64_t{stride} * r.height)
      throwTruncated();
  }
  if (colours != (colour ? 3u : 1u)) damaged("a colour channel is missing");
}

Bitmap paint(const Attributes& a, const Raster& r) {
  const bool colour = r.depth == 24;
  const unsigned bits = colour ? 8 : r.depth;
  Palette greys;
  const Palette* pal = colour ? nullptr : singleChannelPalette(r, bits, greys);
  checkChannels(r, colour, bits);
  // A layer on an empty canvas costs no bytes beyond its own: keep the canvas to a sane
  // multiple of it.
  const uint64_t canvas = uint64_t{a.width} * a.height;
  if (canvas > std::max<uint64_t>(uint64_t{r.width} * r.height * 1024, uint64_t{1} << 22))
    damaged("the layer is tiny in a huge image");

  Bitmap out(a.width, a.height);
  // The part of the raster on the canvas: columns [x0, x1), rows from y0.
  const int64_t x0 = std::clamp<int64_t>(-r.left, 0, r.width);
  const int64_t x1 = std::clamp<int64_t>(int64_t{a.width} - r.left, x0, r.width);
  const int64_t y0 = std::clamp<int64_t>(-r.top, 0, r.height);
  const int64_t y1 = std::clamp<int64_t>(int64_t{a.height} - r.top, y0, r.height);
  const size_t span = static_cast<size_t>(x1 - x0);
  const auto place = [&](int64_t y) {
    return out.row(static_cast<uint32_t>(r.top + y)) + 4 * static_cast<size_t>(r.left + x0);
  };
  if (r.width != a.width || r.height != a.height || r.left != 0 || r.top != 0)
    out.fillShape(0, 0, 0, 0);
  for (int64_t y = y0; y < y1; ++y) {  // opaque black until the channels come
    uint8_t* d = place(y);
    for (size_t x = 0; x < span; ++x) std::memcpy(d + 4 * x, "\0\0\0\xff", 4);
  }

  std::vector<uint8_t> row, bgra(4 * size_t{r.width});
  // Colours first: the paletted and grey rows write whole pixels, the transparency after them.
  for (const bool alphaPass : {false, true}) {
    for (const Channel& ch : r.channels) {
      if (!usedChannel(ch, colour) || (ch.role == Role::kAlpha) != alphaPass) continue;
      const unsigned chBits = alphaPass || colour ? 8 : bits;
      row.resize(rowStride(r.width, chBits, r.height, ch.uncompressed));
      ChannelStream in(ch, r.compression);
      for (int64_t y = 0; y < y1; ++y) {
        in.read(row.data(), row.size());
        if (y < y0 || span == 0) continue;
        uint8_t* d = place(y);
        const uint8_t* s = row.data() + x0;
        if (ch.role == Role::kSingle) {
          if (indexedToBgra(row.data(), r.width, bits, *pal, bgra.data()) >= pal->count)
            damaged("a colour index is past the palette");
          for (size_t x = 0; x < span; ++x)  // keep any transparency already there
            std::memcpy(d + 4 * x, &bgra[4 * (x0 + x)], 3);
        } else {
          // Lanes in the bitmap: blue 0, green 1, red 2, alpha 3.
          const int lane = ch.role == Role::kRed     ? 2
                           : ch.role == Role::kGreen ? 1
                           : ch.role == Role::kBlue  ? 0
                                                     : 3;
          for (size_t x = 0; x < span; ++x) d[4 * x + lane] = s[x];
        }
      }
    }
  }
  if (r.opacity != 255) {
    for (int64_t y = y0; y < y1; ++y) {
      uint8_t* d = place(y);
      for (size_t x = 0; x < span; ++x)
        d[4 * x + 3] = static_cast<uint8_t>((d[4 * x + 3] * r.opacity + 127) / 255);
    }
  }
  return out;
}

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= kSignatureBytes &&
         std::memcmp(head.data(), kSignature, kSignatureBytes) == 0;
}

ImageSize readSize(const ImageSource& src) {
  const File f{src.data, majorVersion(src.data)};
  const Attributes a = readAttributes(f);
  return {a.width, a.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const File f{src.data, majorVersion(src.data)};
  const Attributes a = readAttributes(f);
  std::optional<Palette> palette;
  std::optional<Block> layers, composites;
  // Main blocks to the end of the file; a tail too short for a block header is ignored.
  for (size_t at = kFileHeader; f.bytes.size() - at >= f.blockHeader();) {
    const Block b = readBlock(f, at, f.bytes.size());
    if (b.id == kColourBlock && !palette) palette = readPalette(f, b);
    if (b.id == kLayerBankBlock && !layers) layers = b;
    if (b.id == kCompositeBankBlock && !composites) composites = b;
    at = b.end;
  }
  Raster raster;
  std::optional<Bitmap> jpeg;
  if (!(composites && readComposite(f, *composites, a, raster, jpeg))) {
    raster = Raster{};
    if (!(layers && readFirstLayer(f, *layers, a, raster)))
      throw ImageError("This Paint Shop Pro file holds no raster image");
  }
  if (jpeg) return std::move(*jpeg);
  if (!raster.palette) raster.palette = palette;
  return paint(a, raster);
}

constexpr Codec kPsp{"Paint Shop Pro", sniff, readSize, decode};

}  // namespace

const Codec* pspCodec() { return &kPsp; }

}  // namespace scenerist::imaging::codecs
