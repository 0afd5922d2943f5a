// The format table: the accepted extensions in registration order, grouped by format.
#include "imaging/FormatTable.h"

#include <algorithm>
#include <cctype>

#include "imaging/codecs/Codecs.h"

namespace scenerist::imaging {
namespace {

// Turns one constant table of extension rows into two lists, each built on first use and unchanged
// afterwards: formats grouped by description, and extensions in flat order. A lookup normalises
// the extension it is given, then searches the grouped list in order. Because the lists are
// function-local statics, the references and pointers handed out stay valid until the program
// exits.
struct Registration {
  // Must be lower case without a dot: a lookup lowers only the extension asked for and then
  // compares exactly.
  const char* extension;
  // Also the grouping key: rows with the same text become one format, which takes its codec from
  // the first of them.
  const char* description;
  const Codec* (*codec)();
};

// Registration order matters: it is the order the extensions are offered in.
constexpr Registration kRegistrations[] = {
    {"bmp", "Windows bitmap", codecs::bmpCodec},
    {"ico", "Windows icon", codecs::icoCodec},
    {"wmf", "Windows metafile", codecs::wmfCodec},
    {"emf", "Enhanced metafile", codecs::emfCodec},
    {"jfif", "JPEG image", codecs::jpegCodec},
    {"jpg", "JPEG image", codecs::jpegCodec},
    {"jpe", "JPEG image", codecs::jpegCodec},
    {"jpeg", "JPEG image", codecs::jpegCodec},
    {"rle", "Windows bitmap", codecs::bmpCodec},
    {"dib", "Windows bitmap", codecs::bmpCodec},
    {"win", "Truevision Targa image", codecs::tgaCodec},
    {"vst", "Truevision Targa image", codecs::tgaCodec},
    {"vda", "Truevision Targa image", codecs::tgaCodec},
    {"tga", "Truevision Targa image", codecs::tgaCodec},
    {"icb", "Truevision Targa image", codecs::tgaCodec},
    {"tiff", "TIFF image", codecs::tiffCodec},
    {"tif", "TIFF image", codecs::tiffCodec},
    {"fax", "TIFF image", codecs::tiffCodec},
    {"eps", "Encapsulated PostScript", codecs::epsCodec},
    {"pcx", "ZSoft Paintbrush image", codecs::pcxCodec},
    {"pcc", "ZSoft Paintbrush image", codecs::pcxCodec},
    {"scr", "ZSoft Paintbrush image", codecs::pcxCodec},
    {"rpf", "Wavefront RLA image", codecs::rlaCodec},
    {"rla", "Wavefront RLA image", codecs::rlaCodec},
    {"sgi", "SGI image", codecs::sgiCodec},
    {"rgba", "SGI image", codecs::sgiCodec},
    {"rgb", "SGI image", codecs::sgiCodec},
    {"bw", "SGI image", codecs::sgiCodec},
    {"psd", "Photoshop image", codecs::psdCodec},
    {"pdd", "Photoshop image", codecs::psdCodec},
    {"ppm", "Portable anymap", codecs::pnmCodec},
    {"pgm", "Portable anymap", codecs::pnmCodec},
    {"pbm", "Portable anymap", codecs::pnmCodec},
    {"cel", "Autodesk Animator image", codecs::celCodec},
    {"pic", "Autodesk Animator image", codecs::celCodec},
    {"pcd", "Kodak Photo CD image", codecs::pcdCodec},
    {"gif", "GIF image", codecs::gifCodec},
    {"cut", "Dr. Halo image", codecs::cutCodec},
    {"psp", "Paint Shop Pro image", codecs::pspCodec},
    {"png", "PNG image", codecs::pngCodec},
    // After the 40 of the older era, today's formats.
    {"webp", "WebP image", codecs::webpCodec},
    {"avif", "AVIF image", codecs::avifCodec},
    {"heic", "HEIF image", codecs::heifCodec},
    {"heif", "HEIF image", codecs::heifCodec},
    {"jxl", "JPEG XL image", codecs::jxlCodec},
    {"svg", "SVG drawing", codecs::svgCodec},
    {"svgz", "SVG drawing", codecs::svgCodec},
};

std::string asciiLower(std::string_view s) {
  std::string out(s);
  // The cast matters where char is signed: std::tolower is undefined for negative values other
  // than EOF, which bytes above 127 would give.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const std::vector<ImageFormat>& formats() {
  static const std::vector<ImageFormat> formats = [] {
    std::vector<ImageFormat> list;
    for (const auto& r : kRegistrations) {
      // Compares text, not pointers, and searches the whole list, so rows of one format need not
      // be adjacent: "rle" and "dib" join the entry "bmp" opened, giving bmp, rle, dib.
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const ImageFormat& f) { return f.description == r.description; });
      if (it == list.end()) {
        list.push_back({r.description, {}, r.codec()});
        // push_back may move the elements and always invalidates the end iterator, so the position
        // is taken afresh before it is used below.
        it = list.end() - 1;
      }
      it->extensions.emplace_back(r.extension);
    }
    return list;
  }();
  return formats;
}

const std::vector<std::string>& registeredExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list;
    for (const auto& r : kRegistrations) list.emplace_back(r.extension);
    return list;
  }();
  return extensions;
}

const ImageFormat* formatForExtension(std::string_view extension) {
  // Removes one dot at most: ".JPG" is looked up as "jpg", while "..jpg" finds nothing. The empty
  // test must come first, as front() on an empty view is undefined; an empty extension matches no
  // row and gives nullptr.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  const std::string ext = asciiLower(extension);
  for (const auto& format : formats()) {
    if (std::find(format.extensions.begin(), format.extensions.end(), ext) !=
        format.extensions.end())
      return &format;
  }
  return nullptr;
}

}  // namespace scenerist::imaging
