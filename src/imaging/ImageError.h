// Why an image could not be read, in words the user reads inside "Could not load image ...".
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace scenerist::imaging {

class ImageError : public std::runtime_error {
 public:
  explicit ImageError(const std::string& text) : std::runtime_error(text) {}
};

// The reader's limits, not the file, stopped the read: the image may be perfectly good (too
// large for our limits, or not enough memory now), so callers must not treat it as damaged.
class ImageResourceError : public ImageError {
 public:
  using ImageError::ImageError;
};

// Whether a failed read says nothing against the file: our limits or memory ran out.
bool isResourceError(const std::exception& error);

// Common texts, so every decoder says the same thing for the same fault.
[[noreturn]] void throwTruncated();                       // "The file ends before the image data"
[[noreturn]] void throwNotFormat(const char* fmt);        // "Not a <fmt> file"
[[noreturn]] void throwCorrupt(const std::string& what);  // "Damaged <what>" style text as given
[[noreturn]] void throwUnsupported(const std::string& what);  // "Unsupported " + what
// "Image too large: W x H pixels"
[[noreturn]] void throwTooLarge(unsigned long long width, unsigned long long height);

}  // namespace scenerist::imaging
