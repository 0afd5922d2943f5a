// Why an image could not be read, in words the user reads inside "Could not load image ...".
#pragma once

#include <stdexcept>
#include <string>

namespace scenerist::imaging {

class ImageError : public std::runtime_error {
 public:
  explicit ImageError(const std::string& text) : std::runtime_error(text) {}
};

// Common texts, so every decoder says the same thing for the same fault.
[[noreturn]] void ThrowTruncated();                 // "The file ends before the image data"
[[noreturn]] void ThrowNotFormat(const char* fmt);  // "Not a <fmt> file"
[[noreturn]] void ThrowCorrupt(const std::string& what);  // "Damaged <what>" style text as given
[[noreturn]] void ThrowUnsupported(const std::string& what);  // "Unsupported " + what

}  // namespace scenerist::imaging
