// DOS EPS binary files: the TIFF preview only; the PostScript is never run.
#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

constexpr size_t kHeader = 30;

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 4 && head[0] == 0xC5 && head[1] == 0xD0 && head[2] == 0xD3 &&
         head[3] == 0xC6;
}

// The TIFF section named by the header, checked to lie inside the file.
ImageSource preview(const ImageSource& src) {
  if (!sniff(src.data)) {
    if (src.data.size() >= 2 && src.data[0] == '%' && src.data[1] == '!')
      throw ImageError("This EPS file has no TIFF preview");
    throwNotFormat("EPS");
  }
  needBytes(src.data, 0, kHeader);
  const uint32_t offset = le32(src.data.data() + 20);
  const uint32_t length = le32(src.data.data() + 24);
  if (offset == 0 || length == 0) throw ImageError("This EPS file has no TIFF preview");
  needBytes(src.data, offset, length);
  return {src.data.subspan(offset, length), src.path};
}

ImageSize readSize(const ImageSource& src) { return tiffCodec()->readSize(preview(src)); }

Bitmap decode(const ImageSource& src, const DecodeOptions& options) {
  return tiffCodec()->decode(preview(src), options);
}

constexpr Codec kEps{"EPS", sniff, readSize, decode};

}  // namespace

const Codec* epsCodec() { return &kEps; }

}  // namespace scenerist::imaging::codecs
