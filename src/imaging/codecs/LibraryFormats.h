// Today's formats (AVIF, HEIF, JPEG XL, SVG) are read in a module of their own, loaded at the
// first file of one of them: their libraries are larger than the rest of the program put
// together, and most runs, including every command sent from the shell, read none of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "imaging/Codec.h"

namespace scenerist::imaging::codecs {

// Recognising a file needs no library, so it stays in the program.
bool sniffAvif(std::span<const uint8_t> head);
bool sniffHeif(std::span<const uint8_t> head);
bool sniffJxl(std::span<const uint8_t> head);
bool sniffSvg(std::span<const uint8_t> head);
// An XML document whose first element is <svg>.
bool sniffSvgText(std::string_view text);
bool isGzip(std::span<const uint8_t> data);

// The module: its file, and the function it exports, which answers the decoder of a name
// ("AVIF", "HEIF", "JPEG XL", "SVG") or nullptr.
inline constexpr char kFormatsModuleFile[] = "scenerist-formats.so";
inline constexpr char kFormatsModuleEntry[] = "scenerist_formats_codec";
using FormatsModuleEntry = const Codec* (*)(const char* name);

// The module's own decoders.
const Codec* libraryAvifCodec();
const Codec* libraryHeifCodec();
const Codec* libraryJxlCodec();
const Codec* librarySvgCodec();

// In the program: the module's decoder of that name, the module loaded on first use; nullptr,
// with the reason in error, when it cannot be.
const Codec* moduleCodec(const char* name, std::string* error = nullptr);

}  // namespace scenerist::imaging::codecs
