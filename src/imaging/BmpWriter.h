// Writes a bitmap as an uncompressed 32-bit BMP file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"

namespace scenerist::imaging {

// Rows bottom-up, the fourth byte of every pixel 255. Written to a temporary file in the same
// folder and renamed over the target, so a reader never sees half a file and a failed write
// leaves the old file whole. Raises ImageError with the system's reason on failure.
void writeBmp32(const Bitmap& bitmap, const std::string& path);

// The same file written a band of rows at a time, in any order, as the rows become ready.
class BmpFileWriter {
 public:
  // Creates the temporary file beside path. Raises ImageError.
  BmpFileWriter(const std::string& path, uint32_t width, uint32_t height);
  // Removes the temporary file unless committed.
  ~BmpFileWriter();
  BmpFileWriter(const BmpFileWriter&) = delete;
  BmpFileWriter& operator=(const BmpFileWriter&) = delete;

  // Rows [y, y + count) of bitmap (top-down, as the picture shows), at their place in the
  // file. Raises ImageError.
  void writeRows(const Bitmap& bitmap, uint32_t y, uint32_t count);
  // Closes the file and renames it over path once every row is written. Raises ImageError.
  void commit();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  uint32_t width_, height_;
  uint64_t rowsWritten_ = 0;
  std::vector<uint8_t> chunk_;
};

}  // namespace scenerist::imaging
