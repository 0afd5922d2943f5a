// The image formats the reader knows: description, extensions and decoder of each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "imaging/Codec.h"

namespace scenerist::imaging {

struct ImageFormat {
  std::string description;              // shown in the add dialog's filter
  std::vector<std::string> extensions;  // lower case, no dot, in registration order
  const Codec* codec;
};

// Every format, in the order its first extension was registered.
const std::vector<ImageFormat>& formats();

// All extensions in registration order (lower case, no dot): the 40 of the
// older era, then today's formats.
const std::vector<std::string>& registeredExtensions();

// The format of an extension (with or without its dot, any letter case); nullptr if none.
const ImageFormat* formatForExtension(std::string_view extension);

}  // namespace scenerist::imaging
