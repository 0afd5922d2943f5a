// Placeholders for the metafile and rarer decoders not written yet.
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging::codecs {
const Codec* Wmf() { return nullptr; }
const Codec* Emf() { return nullptr; }
}  // namespace scenerist::imaging::codecs
