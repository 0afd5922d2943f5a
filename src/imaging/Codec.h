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

// The bytes of a file that follow those already read, for decoders that take their input
// once from start to end and so need not hold the whole file.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to size bytes, fewer only at the end of the file; -1 when reading fails. Never
  // throws: decoders call it from inside C libraries.
  virtual ptrdiff_t read(uint8_t* out, size_t size) noexcept = 0;
  // The same from a position in the whole file, leaving the next Read where it was.
  virtual ptrdiff_t readAt(uint64_t offset, uint8_t* out, size_t size) noexcept = 0;
  // Why the last Read failed.
  virtual std::string error() const = 0;
};

// The file's bytes, and its path for formats that read a companion file (a .pal beside a
// .cut). The path may be empty for input that comes from memory (fuzzing).
struct ImageSource {
  std::span<const uint8_t> data;  // the whole file, or only its start when rest is set
  std::string path;
  // Only for codecs that read in pieces: the bytes after data, and the file's whole size.
  ByteStream* rest = nullptr;
  uint64_t fileSize = 0;

  uint64_t size() const { return rest ? fileSize : data.size(); }
};

// Room for decoded rows: rows BGRA rows, stride bytes apart.
struct RowRoom {
  uint8_t* data;
  size_t stride;
  uint32_t rows;
};

// Takes an image's full-size rows as the decoder delivers them, top to bottom, so that work
// on them can start before the whole image is decoded.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The image's size, before any row. False declines: the decode then returns the whole
  // bitmap as usual.
  virtual bool begin(uint32_t width, uint32_t height) = 0;
  // Room for the next rows, from y on: up to count rows (at least one). May wait for room.
  virtual RowRoom room(uint32_t y, uint32_t count) = 0;
  // Rows [y, y + count) of the room just given are written.
  virtual void done(uint32_t y, uint32_t count) = 0;
};

// Where a decoder puts its rows: into the sink that took them, or into the whole bitmap.
struct RowTarget {
  RowSink* sink = nullptr;
  Bitmap* bitmap = nullptr;

  RowRoom room(uint32_t y, uint32_t count) {
    return sink ? sink->room(y, count) : RowRoom{bitmap->row(y), bitmap->stride(), count};
  }
  void done(uint32_t y, uint32_t count) {
    if (sink) sink->done(y, count);
  }
};

struct DecodeOptions {
  // When non-zero, the decoder may return a smaller image that is still at least this
  // size on both axes (or the full image when it is smaller); 0 asks for the full size.
  uint32_t minWidth = 0;
  uint32_t minHeight = 0;
  // For formats drawn at any size (SVG): draw at exactly minWidth x minHeight, stretched to
  // it when its proportions differ. Other formats ignore it.
  bool exact = false;
};

// One decoder. Header reads and decodes raise ImageError with a plain-words text.
struct Codec {
  const char* name;  // short name used in error texts: "PNG", "Targa", ...
  bool (*sniff)(std::span<const uint8_t> head);
  ImageSize (*readSize)(const ImageSource& src);
  Bitmap (*decode)(const ImageSource& src, const DecodeOptions& options);
  // Optional: the full-size decode that gives its rows to sink when the sink takes them
  // (sink->Begin), then returning an empty bitmap; otherwise it returns the whole bitmap.
  Bitmap (*decodeRows)(const ImageSource& src, RowSink& sink) = nullptr;
  // The decoders that take a source whose rest comes from a ByteStream.
  bool readsInPieces = false;
  // Drawn at whatever size is asked for, larger than its own size too: a vector picture.
  bool scalable = false;
};

}  // namespace scenerist::imaging
