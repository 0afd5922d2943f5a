// Placeholders for library-backed decoders not written yet.
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging::codecs {
const Codec* Tiff() { return nullptr; }
}  // namespace scenerist::imaging::codecs
