// The decoders, one file each in this folder. A decoder not yet written answers nullptr.
#pragma once

#include "imaging/Codec.h"

namespace scenerist::imaging::codecs {

// Through the well-kept libraries.
const Codec* jpegCodec();
const Codec* pngCodec();
const Codec* gifCodec();
const Codec* tiffCodec();

// Our own.
const Codec* bmpCodec();
const Codec* icoCodec();
const Codec* pnmCodec();
const Codec* tgaCodec();
const Codec* pcxCodec();
const Codec* sgiCodec();
const Codec* psdCodec();

// Metafiles and the rarer formats.
const Codec* wmfCodec();
const Codec* emfCodec();
const Codec* epsCodec();
const Codec* pcdCodec();
const Codec* cutCodec();
const Codec* celCodec();
const Codec* rlaCodec();
const Codec* pspCodec();

// Today's formats, each through its own library.
const Codec* webpCodec();
const Codec* avifCodec();
const Codec* heifCodec();
const Codec* jxlCodec();
const Codec* svgCodec();

}  // namespace scenerist::imaging::codecs
