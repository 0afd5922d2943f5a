// What every image format offers the reader: a sniff, a header read and the decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "imaging/Bitmap.h"

namespace scenerist::imaging {

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The file's bytes, and its path for formats that read a companion file (a .pal beside a
// .cut). The path may be empty for input that comes from memory (fuzzing).
struct ImageSource {
  std::span<const uint8_t> data;
  std::string path;
};

struct DecodeOptions {
  // When non-zero, the decoder may return a smaller image that is still at least this
  // size on both axes (or the full image when it is smaller); 0 asks for the full size.
  uint32_t minWidth = 0;
  uint32_t minHeight = 0;
};

// One decoder. Header reads and decodes raise ImageError with a plain-words text.
struct Codec {
  const char* name;  // short name used in error texts: "PNG", "Targa", ...
  bool (*sniff)(std::span<const uint8_t> head);
  ImageSize (*readSize)(const ImageSource& src);
  Bitmap (*decode)(const ImageSource& src, const DecodeOptions& options);
};

}  // namespace scenerist::imaging
