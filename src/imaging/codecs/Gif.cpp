// GIF through giflib: the first frame on its logical screen, transparency, interlacing.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging::codecs {
namespace {

struct Input {
  std::span<const uint8_t> data;
  size_t pos = 0;
};

int readInput(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<Input*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(length), in->data.size() - in->pos);
  std::memcpy(out, in->data.data() + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

[[noreturn]] void fail(int error) {
  switch (error) {
    case D_GIF_ERR_READ_FAILED:
      throwTruncated();
    case D_GIF_ERR_NOT_GIF_FILE:
    case D_GIF_ERR_WRONG_RECORD:
      throwNotFormat("GIF");
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      throw ImageResourceError("Not enough memory to read the GIF file");
    default: {
      const char* text = GifErrorString(error);
      throw ImageError(std::string("Damaged GIF file: ") + (text ? text : "unknown fault"));
    }
  }
}

// The first frame's placement and the transparent colour that applies to it.
struct Frame {
  GifImageDesc desc;
  int transparent = NO_TRANSPARENT_COLOR;
  ImageSize canvas;
};

class GifReader {
 public:
  explicit GifReader(std::span<const uint8_t> data) : input_{data} {
    int error = 0;
    gif_ = DGifOpen(&input_, readInput, &error);
    if (!gif_) fail(error);
  }
  ~GifReader() { DGifCloseFile(gif_, nullptr); }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  // Reads up to the first image descriptor. The canvas is the logical screen, or the frame
  // alone when the screen cannot hold it.
  Frame firstFrame() {
    Frame frame;
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) fail(gif_->Error);
      if (type == TERMINATE_RECORD_TYPE) throw ImageError("Damaged GIF file: it holds no image");
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) fail(gif_->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
          GraphicsControlBlock gcb;
          if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
            frame.transparent = gcb.TransparentColor;
        }
        while (ext) {
          if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) fail(gif_->Error);
        }
        continue;
      }
      if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(gif_) == GIF_ERROR) fail(gif_->Error);
        frame.desc = gif_->Image;
        break;
      }
      // An unknown record type: giflib has already failed on it.
    }
    const GifImageDesc& d = frame.desc;
    if (d.Width <= 0 || d.Height <= 0) throw ImageError("Damaged GIF file: an empty frame");
    const uint64_t right = uint64_t(d.Left) + uint64_t(d.Width);
    const uint64_t bottom = uint64_t(d.Top) + uint64_t(d.Height);
    const uint64_t screen = uint64_t(std::max(gif_->SWidth, 0)) * std::max(gif_->SHeight, 0);
    const uint64_t area = uint64_t(d.Width) * uint64_t(d.Height);
    if (screen > 0 && right <= uint64_t(gif_->SWidth) && bottom <= uint64_t(gif_->SHeight) &&
        screen <= 4 * area + (uint64_t{1} << 24)) {
      frame.canvas = {uint32_t(gif_->SWidth), uint32_t(gif_->SHeight)};
    } else {
      // A screen too small for the frame (or none), or a vast one around a small frame: the
      // frame alone, at the origin. Otherwise a few bytes could ask for a gigabyte of
      // background.
      frame.desc.Left = frame.desc.Top = 0;
      frame.canvas = {uint32_t(d.Width), uint32_t(d.Height)};
    }
    checkImageSize(frame.canvas.width, frame.canvas.height);
    return frame;
  }

  Bitmap decode(const Frame& frame) {
    const GifImageDesc& d = frame.desc;
    // Codes are at least 3 bits and expand to at most 4,096 pixels each: a frame promising
    // more than that per byte left is cut short.
    const uint64_t left = input_.data.size() - input_.pos;
    if (uint64_t(d.Width) * uint64_t(d.Height) > (left * 8 / 3 + 1) * 4096) throwTruncated();
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (!map || !map->Colors) throw ImageError("Damaged GIF file: it has no colour table");
    uint8_t palette[256][4];
    for (int i = 0; i < 256; ++i) {
      const bool known = i < map->ColorCount;
      palette[i][0] = known ? map->Colors[i].Blue : 0;
      palette[i][1] = known ? map->Colors[i].Green : 0;
      palette[i][2] = known ? map->Colors[i].Red : 0;
      palette[i][3] = i == frame.transparent ? 0 : 255;
    }

    Bitmap bitmap(frame.canvas.width, frame.canvas.height);
    if (d.Left > 0 || d.Top > 0 || uint32_t(d.Width) < bitmap.width() ||
        uint32_t(d.Height) < bitmap.height())
      bitmap.fillShape(0, 0, 0, 0);
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = d.Interlace ? kStart[pass] : 0;
      const int step = d.Interlace ? kStep[pass] : 1;
      for (int y = start; y < d.Height; y += step) {
        if (DGifGetLine(gif_, line.data(), d.Width) == GIF_ERROR) fail(gif_->Error);
        uint8_t* out = bitmap.row(static_cast<uint32_t>(d.Top + y)) + size_t(d.Left) * 4;
        for (int x = 0; x < d.Width; ++x, out += 4) std::memcpy(out, palette[line[x]], 4);
      }
    }
    return bitmap;
  }

 private:
  Input input_;
  GifFileType* gif_ = nullptr;
};

bool sniff(std::span<const uint8_t> head) {
  return head.size() >= 6 &&
         (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0);
}

ImageSize readSize(const ImageSource& src) {
  GifReader reader(src.data);
  return reader.firstFrame().canvas;
}

Bitmap decode(const ImageSource& src, const DecodeOptions&) {
  GifReader reader(src.data);
  const Frame frame = reader.firstFrame();
  return reader.decode(frame);
}

constexpr Codec kGif{"GIF", sniff, readSize, decode};

}  // namespace

const Codec* gifCodec() { return &kGif; }

}  // namespace scenerist::imaging::codecs
