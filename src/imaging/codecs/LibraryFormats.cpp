// The program's side of the formats module: decoders that recognise their files at once and
// load the module only to measure or decode one.
#include "imaging/codecs/LibraryFormats.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/ImageError.h"
#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging::codecs {
namespace {

struct Module {
  FormatsModuleEntry entry = nullptr;
  std::string error;
};

std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string program(path, static_cast<size_t>(n));
  return program.substr(0, program.rfind('/'));
}

// Where the program was installed, found from the program itself so a moved tree still
// works; then the build tree, for the tests and tools run from it.
Module load() {
  Module module;
  std::vector<std::string> candidates;
  const std::string folder = programFolder();
  if (!folder.empty())
    candidates.push_back(folder + "/" SCENERIST_FORMATS_FROM_PROGRAM "/" + kFormatsModuleFile);
  candidates.push_back(std::string(SCENERIST_FORMATS_BUILD_DIR "/") + kFormatsModuleFile);
  for (const std::string& candidate : candidates) {
    char resolved[PATH_MAX];
    if (!realpath(candidate.c_str(), resolved)) continue;
    const std::string file = resolved;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      module.error = dlerror();
      return module;
    }
    module.entry = reinterpret_cast<FormatsModuleEntry>(dlsym(handle, kFormatsModuleEntry));
    if (!module.entry) module.error = file + " is not this program's formats module";
    return module;
  }
  module.error = std::string(kFormatsModuleFile) + " is not installed beside the program";
  return module;
}

const Codec& library(const char* name) {
  std::string error;
  const Codec* codec = moduleCodec(name, &error);
  if (!codec) throw ImageError(std::string("The ") + name + " reader cannot be loaded: " + error);
  return *codec;
}

template <const char* Name>
ImageSize readSizeVia(const ImageSource& src) {
  return library(Name).readSize(src);
}

template <const char* Name>
Bitmap decodeVia(const ImageSource& src, const DecodeOptions& options) {
  return library(Name).decode(src, options);
}

constexpr char kAvif[] = "AVIF", kHeif[] = "HEIF", kJxl[] = "JPEG XL", kSvg[] = "SVG";
// The same name, sniff and kind as the module's own decoders (a test compares them).
constexpr Codec kAvifCodec{kAvif, sniffAvif, readSizeVia<kAvif>, decodeVia<kAvif>};
constexpr Codec kHeifCodec{kHeif, sniffHeif, readSizeVia<kHeif>, decodeVia<kHeif>};
constexpr Codec kJxlCodec{kJxl, sniffJxl, readSizeVia<kJxl>, decodeVia<kJxl>};
constexpr Codec kSvgCodec{kSvg, sniffSvg, readSizeVia<kSvg>, decodeVia<kSvg>, nullptr, false, true};

}  // namespace

const Codec* moduleCodec(const char* name, std::string* error) {
  static const Module module = load();
  const Codec* codec = module.entry ? module.entry(name) : nullptr;
  if (!codec && error)
    *error = module.entry ? std::string("the module has no ") + name + " reader" : module.error;
  return codec;
}

const Codec* avifCodec() { return &kAvifCodec; }
const Codec* heifCodec() { return &kHeifCodec; }
const Codec* jxlCodec() { return &kJxlCodec; }
const Codec* svgCodec() { return &kSvgCodec; }

}  // namespace scenerist::imaging::codecs
