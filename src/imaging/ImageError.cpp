// The shared error texts of the decoders.
#include "imaging/ImageError.h"

#include <new>

namespace scenerist::imaging {

// Builds the decoders' common errors and tells limit failures from file faults by their dynamic
// type. std::bad_alloc needs its own test because it does not derive from ImageError; casting
// pointers gives null on a mismatch instead of throwing.
bool isResourceError(const std::exception& error) {
  return dynamic_cast<const ImageResourceError*>(&error) != nullptr ||
         dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
}

void throwTruncated() { throw ImageError("The file ends before the image data"); }
void throwNotFormat(const char* fmt) { throw ImageError(std::string("Not a ") + fmt + " file"); }
void throwCorrupt(const std::string& what) { throw ImageError(what); }
void throwUnsupported(const std::string& what) { throw ImageError("Unsupported " + what); }
void throwTooLarge(unsigned long long width, unsigned long long height) {
  // The derived type is what makes isResourceError return true here.
  throw ImageResourceError("Image too large: " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels");
}

}  // namespace scenerist::imaging
