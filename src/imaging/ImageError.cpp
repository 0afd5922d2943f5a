// The shared error texts of the decoders.
#include "imaging/ImageError.h"

namespace scenerist::imaging {

void ThrowTruncated() { throw ImageError("The file ends before the image data"); }
void ThrowNotFormat(const char* fmt) { throw ImageError(std::string("Not a ") + fmt + " file"); }
void ThrowCorrupt(const std::string& what) { throw ImageError(what); }
void ThrowUnsupported(const std::string& what) { throw ImageError("Unsupported " + what); }

}  // namespace scenerist::imaging
