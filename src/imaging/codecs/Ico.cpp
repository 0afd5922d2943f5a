// Windows icons and cursors: the largest, deepest image, stored as a DIB with its mask or as PNG.
#include <cstring>
#include <string>

#include "imaging/ImageError.h"
#include "imaging/codecs/Bmp.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Walks the icon's directory, measures the images from their own headers and hands the winner to
// the DIB or PNG decoder. Both readSize and decode go through choose, so the size reported is that
// of the image decoded. From a directory entry only the byte count and offset are used, not the
// size or depth it states. Images that cannot be measured are passed over, and choose throws when
// none is left.
constexpr size_t kHeader = 6;
constexpr size_t kEntry = 16;
constexpr uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void damaged(const std::string& what) { throwCorrupt("Damaged icon file: " + what); }

struct Choice {
  // A view into the file, not a copy, so the source must outlive the Choice.
  std::span<const uint8_t> data;
  bool png = false;
  uint32_t width = 0, height = 0;
  unsigned depth = 0;
};

bool isPng(std::span<const uint8_t> d) {
  return d.size() >= 8 && std::memcmp(d.data(), kPngMagic, 8) == 0;
}

// Turns PNG's bits per sample into bits per pixel, to compare with a DIB's bit count: colour type
// 6 has four samples, so 8 gives 32.
unsigned pngDepth(unsigned bits, unsigned colourType) {
  switch (colourType) {
    case 2:
      return bits * 3;
    case 4:
      return bits * 2;
    case 6:
      return bits * 4;
    default:
      return bits;
  }
}

// The image an icon shows best: most pixels, then most bits per pixel.
Choice choose(std::span<const uint8_t> file) {
  if (file.size() < kHeader || le16(file.data()) != 0 ||
      (le16(file.data() + 2) != 1 && le16(file.data() + 2) != 2))
    throwNotFormat("icon");
  const unsigned count = le16(file.data() + 4);
  if (count == 0) damaged("it holds no images");
  needBytes(file, kHeader, size_t{count} * kEntry);
  Choice best;
  bool found = false;
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* e = file.data() + kHeader + i * kEntry;
    const uint32_t bytes = le32(e + 8), offset = le32(e + 12);
    if (offset >= file.size()) continue;
    Choice c;
    // A byte count running past the end is cut: offset 900 and 200 bytes in a 1000-byte file leave
    // 100. The test above keeps offset within the file, as subspan requires.
    c.data = file.subspan(offset, std::min<size_t>(bytes, file.size() - offset));
    if (isPng(c.data)) {
      // The fields read below end with the colour type at byte 25, so 26 bytes are needed.
      if (c.data.size() < 26) continue;
      c.png = true;
      c.width = be32(c.data.data() + 16);
      c.height = be32(c.data.data() + 20);
      c.depth = pngDepth(c.data[24], c.data[25]);
    } else {
      try {
        const ImageSize s = readDibSize(c.data, true);
        c.width = s.width;
        c.height = s.height;
        c.depth = dibBitCount(c.data);
      } catch (const ImageError&) {
        continue;  // another image of the icon may still be good
      }
    }
    const uint64_t area = uint64_t{c.width} * c.height,
                   bestArea = uint64_t{best.width} * best.height;
    // On a full tie the earlier image stays: at 32 x 32, 32 bits replace 8, but not another 32.
    if (!found || area > bestArea || (area == bestArea && c.depth > best.depth)) {
      best = c;
      found = true;
    }
  }
  if (!found) damaged("none of its images can be read");
  return best;
}

// Unlike choose, which calls an icon without images damaged, this does not recognise one at all.
bool sniff(std::span<const uint8_t> head) {
  return head.size() >= kHeader && le16(head.data()) == 0 &&
         (le16(head.data() + 2) == 1 || le16(head.data() + 2) == 2) && le16(head.data() + 4) > 0;
}

ImageSize readSize(const ImageSource& src) {
  const Choice c = choose(src.data);
  checkImageSize(c.width, c.height);
  return {c.width, c.height};
}

Bitmap decode(const ImageSource& src, const DecodeOptions& options) {
  const Choice c = choose(src.data);
  if (!c.png) return decodeDib(c.data, true);
  const Codec* png = pngCodec();
  if (!png) throwUnsupported("icon image: PNG images cannot be read yet");
  // The PNG codec gets just the embedded bytes, as if they were a file of their own.
  return png->decode(ImageSource{c.data, src.path}, options);
}

constexpr Codec kCodec{"icon", sniff, readSize, decode};

}  // namespace

const Codec* icoCodec() { return &kCodec; }

}  // namespace scenerist::imaging::codecs
