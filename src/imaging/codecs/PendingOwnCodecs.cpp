// Placeholders for our own decoders not written yet.
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging::codecs {
const Codec* Bmp() { return nullptr; }
const Codec* Ico() { return nullptr; }
const Codec* Pnm() { return nullptr; }
const Codec* Tga() { return nullptr; }
const Codec* Pcx() { return nullptr; }
const Codec* Sgi() { return nullptr; }
const Codec* Psd() { return nullptr; }
}  // namespace scenerist::imaging::codecs
