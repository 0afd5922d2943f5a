// The desktop background colour as stored under Control Panel\Colors.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace scenerist {

class RegistryStore;

// A stored value that is not what it must be, such as a colour that is not three integers.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The desktop colour stored under Control Panel\Colors "Background" ("R G B") as
// 0x00BBGGRR, each part keeping its low 8 bits; 0 when the key or value is missing or
// empty. Raises ConvertError when the text does not hold three integers.
uint32_t desktopBackgroundColor(RegistryStore& store);
// The same, but nothing when no colour is stored: the desktop's own colour is then left alone.
std::optional<uint32_t> storedDesktopBackgroundColor(RegistryStore& store);

}  // namespace scenerist
