// The decoders, one file each in this folder. A decoder not yet written answers nullptr.
#pragma once

#include "imaging/Codec.h"

namespace scenerist::imaging::codecs {

// Through the well-kept libraries.
const Codec* Jpeg();
const Codec* Png();
const Codec* Gif();
const Codec* Tiff();

// Our own.
const Codec* Bmp();
const Codec* Ico();
const Codec* Pnm();
const Codec* Tga();
const Codec* Pcx();
const Codec* Sgi();
const Codec* Psd();

// Metafiles and the rarer formats.
const Codec* Wmf();
const Codec* Emf();
const Codec* Eps();
const Codec* Pcd();
const Codec* Cut();
const Codec* Cel();
const Codec* Rla();
const Codec* Psp();

}  // namespace scenerist::imaging::codecs
