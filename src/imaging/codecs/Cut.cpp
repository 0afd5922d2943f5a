// CUT images: 8-bit indices run-length coded per row, the palette in a .pal file beside them.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

constexpr size_t kHeader = 6;
constexpr size_t kPalHeader = 40;
constexpr size_t kPalBlock = 512;
constexpr std::streamsize kMaxPalFile = 64 * 1024;

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged CUT file: " + what); }

ImageSize parseHeader(std::span<const uint8_t> file) {
  needBytes(file, 0, kHeader);
  const ImageSize size{le16(file.data()), le16(file.data() + 2)};
  if (size.width == 0 || size.height == 0) damaged("the image has no pixels");
  return size;
}

// No signature: any header with pixels will do, so a relabelled PNG or JPEG is still found.
bool sniff(std::span<const uint8_t> head) {
  return head.size() >= kHeader && le16(head.data()) != 0 && le16(head.data() + 2) != 0;
}

std::vector<uint8_t> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<uint8_t> data(kMaxPalFile + 1);
  in.read(reinterpret_cast<char*>(data.data()), kMaxPalFile + 1);
  data.resize(static_cast<size_t>(in.gcount()));
  if (data.size() > static_cast<size_t>(kMaxPalFile)) return {};  // not a palette
  return data;
}

// The companion palette: words of red, green and blue scaled to their maxima, kept
// whole within 512-byte blocks. Any fault in it falls back to grey levels: the image
// itself is still good.
bool readPalFile(const std::string& imagePath, Palette& pal) {
  if (imagePath.empty()) return false;
  const size_t dot = imagePath.find_last_of("./");
  const std::string stem =
      dot != std::string::npos && imagePath[dot] == '.' ? imagePath.substr(0, dot) : imagePath;
  std::vector<uint8_t> file = readSmallFile(stem + ".pal");
  if (file.empty()) file = readSmallFile(stem + ".PAL");
  if (file.size() < kPalHeader || file[0] != 'A' || file[1] != 'H') return false;
  const uint8_t* h = file.data();
  const unsigned entries = std::min(le16(h + 12) + 1u, 256u);
  const unsigned maxima[3] = {le16(h + 14), le16(h + 16), le16(h + 18)};
  size_t at = kPalHeader;
  Palette read;
  for (unsigned i = 0; i < entries; ++i) {
    if (at % kPalBlock + 6 > kPalBlock) at += kPalBlock - at % kPalBlock;
    if (at + 6 > file.size()) return false;
    uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned max = maxima[c] ? maxima[c] : 255;
      const unsigned v = std::min<unsigned>(le16(file.data() + at + 2 * c), max);
      rgb[c] = static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
    read.set(i, rgb[0], rgb[1], rgb[2]);
    at += 6;
  }
  read.count = entries;
  pal = read;
  return true;
}

ImageSize readSize(const ImageSource& src) { return parseHeader(src.data); }

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  const ImageSize size = parseHeader(src.data);
  // Before allocating: each row takes its length word, a run per 127 pixels and an end byte.
  const uint64_t minRow = 2 + (size.width + 126) / 127 * 2 + 1;
  if (src.data.size() - kHeader < minRow * size.height) throwTruncated();

  Palette pal;
  if (!readPalFile(src.path, pal)) {
    for (unsigned i = 0; i < 256; ++i) pal.set(i, i, i, i);
    pal.count = 256;
  }
  Bitmap out(size.width, size.height);
  std::vector<uint8_t> indices(size.width);
  size_t at = kHeader;
  for (uint32_t y = 0; y < size.height; ++y) {
    needBytes(src.data, at, 2);
    const size_t length = le16(src.data.data() + at);
    at += 2;
    needBytes(src.data, at, length);
    const uint8_t* p = src.data.data() + at;
    const uint8_t* end = p + length;
    at += length;
    // Rows that stop short keep index 0; pixels past the width are dropped.
    std::fill(indices.begin(), indices.end(), 0);
    uint32_t x = 0;
    while (p < end) {
      const uint8_t code = *p++;
      const uint32_t count = code & 0x7F;
      if (count == 0) break;  // end of row
      const uint32_t room = size.width - std::min(x, size.width);
      if (code & 0x80) {
        if (p == end) damaged("a run ends its row");
        std::fill_n(indices.begin() + x, std::min(count, room), *p++);
      } else {
        if (static_cast<size_t>(end - p) < count) damaged("literal bytes run past their row");
        std::copy_n(p, std::min(count, room), indices.begin() + x);
        p += count;
      }
      x += std::min(count, room);
    }
    indexedToBgra(indices.data(), size.width, 8, pal, out.row(y));
  }
  return out;
}

constexpr Codec kCut{"CUT", sniff, readSize, decode};

}  // namespace

const Codec* cutCodec() { return &kCut; }

}  // namespace scenerist::imaging::codecs
