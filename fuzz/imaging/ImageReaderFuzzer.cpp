// Feeds arbitrary bytes to the image reader: the last byte picks the extension (so every
// decoder is reached) and whether to read the size only or decode, full or reduced.
// SCENERIST_FUZZ_EXTENSION=png (for example) holds every input to one format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/FormatTable.h"
#include "imaging/ImageError.h"
#include "imaging/ImageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scenerist::imaging;
  if (size < 2) return 0;
  const auto& extensions = RegisteredExtensions();
  const uint8_t pick = data[size - 1];
  static const char* pinned = std::getenv("SCENERIST_FUZZ_EXTENSION");
  const std::string extension = pinned ? pinned : extensions[pick % extensions.size()];
  const ImageSource source{{data, size - 1}, {}};
  try {
    const ImageSize header = DecodeImageSize(source, extension);
    // Huge images from tiny inputs are legal (a blank fax page) but slow the search down a
    // hundredfold; their headers and limits are still read above.
    if (uint64_t{header.width} * header.height > (uint64_t{1} << 22)) return 0;
    switch (pick / extensions.size() % 3) {
      case 0:
        DecodeImage(source, extension);
        break;
      case 1:
        DecodeImage(source, extension, DecodeOptions{16, 16});
        break;
      default:
        break;
    }
  } catch (const ImageError&) {
    // The one way a decoder may fail.
  }
  return 0;
}
