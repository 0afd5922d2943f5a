// The module's one export: its decoders by name.
#include <cstring>

#include "imaging/codecs/LibraryFormats.h"

// Looks a decoder up by its exact, case-sensitive name among the four library codecs; an unknown
// name gives null, which the caller must check.
extern "C" __attribute__((visibility("default"))) const scenerist::imaging::Codec*
scenerist_formats_codec(const char* name) {
  using namespace scenerist::imaging::codecs;
  for (const scenerist::imaging::Codec* codec :
       {libraryAvifCodec(), libraryHeifCodec(), libraryJxlCodec(), librarySvgCodec()})
    if (std::strcmp(codec->name, name) == 0) return codec;
  return nullptr;
}
