// Recognising the files of today's formats, without their libraries.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "imaging/codecs/LibraryFormats.h"
#include "imaging/codecs/RowConvert.h"

namespace scenerist::imaging::codecs {
namespace {

// Whether the file starts with an ISO media "ftyp" box naming one of the brands, as its major
// brand or a compatible one.
bool hasBrand(std::span<const uint8_t> head, std::initializer_list<const char*> brands) {
  if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  const size_t end = std::min<size_t>(be32(head.data()), head.size());
  for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {  // the minor version skipped
    for (const char* brand : brands)
      if (std::memcmp(head.data() + at, brand, 4) == 0) return true;
  }
  return false;
}

bool startsWith(std::span<const uint8_t> head, std::initializer_list<uint8_t> bytes) {
  return head.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin());
}

}  // namespace

bool sniffAvif(std::span<const uint8_t> head) { return hasBrand(head, {"avif", "avis"}); }

bool sniffHeif(std::span<const uint8_t> head) {
  return hasBrand(head, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"});
}

// A bare codestream, or the container's signature box.
bool sniffJxl(std::span<const uint8_t> head) {
  return startsWith(head, {0xff, 0x0a}) ||
         startsWith(head, {0, 0, 0, 0x0c, 'J', 'X', 'L', ' ', 0x0d, 0x0a, 0x87, 0x0a});
}

bool isGzip(std::span<const uint8_t> data) {
  return data.size() >= 2 && data[0] == 0x1f && data[1] == 0x8b;
}

// Whitespace, a byte order mark, the XML declaration, comments and a doctype may come first.
bool sniffSvgText(std::string_view text) {
  const size_t at = text.find("<svg");
  if (at == std::string_view::npos || at > 4096) return false;
  const std::string_view before = text.substr(0, at);
  return before.find_first_not_of(" \t\r\n\xef\xbb\xbf") == std::string_view::npos ||
         before.find('<') != std::string_view::npos;
}

bool sniffSvg(std::span<const uint8_t> head) {
  if (isGzip(head)) return true;  // only an .svgz name brings a gzip file here
  return sniffSvgText({reinterpret_cast<const char*>(head.data()), head.size()});
}

}  // namespace scenerist::imaging::codecs
