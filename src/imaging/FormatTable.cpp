// The format table: the 40 accepted extensions in registration order, grouped by format.
#include "imaging/FormatTable.h"

#include <algorithm>
#include <cctype>

#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging {
namespace {

struct Registration {
  const char* extension;
  const char* description;
  const Codec* (*codec)();
};

// Registration order matters: it is the order the extensions are offered in.
constexpr Registration kRegistrations[] = {
    {"bmp", "Windows bitmap", codecs::Bmp},
    {"ico", "Windows icon", codecs::Ico},
    {"wmf", "Windows metafile", codecs::Wmf},
    {"emf", "Enhanced metafile", codecs::Emf},
    {"jfif", "JPEG image", codecs::Jpeg},
    {"jpg", "JPEG image", codecs::Jpeg},
    {"jpe", "JPEG image", codecs::Jpeg},
    {"jpeg", "JPEG image", codecs::Jpeg},
    {"rle", "Windows bitmap", codecs::Bmp},
    {"dib", "Windows bitmap", codecs::Bmp},
    {"win", "Truevision Targa image", codecs::Tga},
    {"vst", "Truevision Targa image", codecs::Tga},
    {"vda", "Truevision Targa image", codecs::Tga},
    {"tga", "Truevision Targa image", codecs::Tga},
    {"icb", "Truevision Targa image", codecs::Tga},
    {"tiff", "TIFF image", codecs::Tiff},
    {"tif", "TIFF image", codecs::Tiff},
    {"fax", "TIFF image", codecs::Tiff},
    {"eps", "Encapsulated PostScript", codecs::Eps},
    {"pcx", "ZSoft Paintbrush image", codecs::Pcx},
    {"pcc", "ZSoft Paintbrush image", codecs::Pcx},
    {"scr", "ZSoft Paintbrush image", codecs::Pcx},
    {"rpf", "Wavefront RLA image", codecs::Rla},
    {"rla", "Wavefront RLA image", codecs::Rla},
    {"sgi", "SGI image", codecs::Sgi},
    {"rgba", "SGI image", codecs::Sgi},
    {"rgb", "SGI image", codecs::Sgi},
    {"bw", "SGI image", codecs::Sgi},
    {"psd", "Photoshop image", codecs::Psd},
    {"pdd", "Photoshop image", codecs::Psd},
    {"ppm", "Portable anymap", codecs::Pnm},
    {"pgm", "Portable anymap", codecs::Pnm},
    {"pbm", "Portable anymap", codecs::Pnm},
    {"cel", "Autodesk Animator image", codecs::Cel},
    {"pic", "Autodesk Animator image", codecs::Cel},
    {"pcd", "Kodak Photo CD image", codecs::Pcd},
    {"gif", "GIF image", codecs::Gif},
    {"cut", "Dr. Halo image", codecs::Cut},
    {"psp", "Paint Shop Pro image", codecs::Psp},
    {"png", "PNG image", codecs::Png},
};

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const std::vector<ImageFormat>& Formats() {
  static const std::vector<ImageFormat> formats = [] {
    std::vector<ImageFormat> list;
    for (const auto& r : kRegistrations) {
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const ImageFormat& f) { return f.description == r.description; });
      if (it == list.end()) {
        list.push_back({r.description, {}, r.codec()});
        it = list.end() - 1;
      }
      it->extensions.emplace_back(r.extension);
    }
    return list;
  }();
  return formats;
}

const std::vector<std::string>& RegisteredExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list;
    for (const auto& r : kRegistrations) list.emplace_back(r.extension);
    return list;
  }();
  return extensions;
}

const ImageFormat* FormatForExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  const std::string ext = asciiLower(extension);
  for (const auto& format : Formats()) {
    if (std::find(format.extensions.begin(), format.extensions.end(), ext) !=
        format.extensions.end())
      return &format;
  }
  return nullptr;
}

}  // namespace scenerist::imaging
