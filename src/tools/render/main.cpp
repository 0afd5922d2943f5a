// scenerist-render: the wallpaper apply's decode, render and BMP write, without a desktop.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "imaging/Render.h"

namespace {

constexpr const char* kUsage =
    "usage: scenerist-render INPUT OUTPUT.bmp [--screen WxH] [--style CODE] [--filter N] "
    "[--origin X,Y]\n"
    "  --screen WxH   screen size in pixels (default 1920x1080)\n"
    "  --style CODE   placement code 0-255: 0 Tile, 1 Center, 2 Fit to Screen, 3 Custom "
    "Position,\n"
    "                 4 Auto Fit, 5 Custom Position tiled, 6 Fill Screen (default 1)\n"
    "  --filter N     0 Lanczos, 1 Mitchell, 2 Nearest, 3 Spline; others Lanczos (default 0)\n"
    "  --origin X,Y   origin of codes 3 and 5 (default 0,0)\n";

// The whole text must be one decimal number that fits 32 bits: "12px" stops at the p, "-1" has no
// digits to start with and 4294967296 is out of range. out may be changed even when the result is
// false.
bool parseNumber(std::string_view text, uint32_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Splits at the first separator, so "1920x1080x2" leaves "1080x2" as the second number and is
// refused. a may already be set when b fails, so callers must not go on after false.
bool parsePair(std::string_view text, char separator, uint32_t& a, uint32_t& b) {
  const size_t at = text.find(separator);
  return at != std::string_view::npos && parseNumber(text.substr(0, at), a) &&
         parseNumber(text.substr(at + 1), b);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace scenerist::imaging;
  std::string input, output;
  RenderOptions options;
  options.style = scenerist::WallpaperStyle::Center;
  options.screenWidth = 1920;
  options.screenHeight = 1080;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option that lacks its value matches none of the branches below that need one and falls
    // through to the "--" test, which prints the usage.
    const bool hasValue = i + 1 < argc;
    uint32_t n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--screen" && hasValue) {
      // ++i takes the value, so argv[i] in the message is the bad value and not the option. A zero
      // side parses but is refused.
      if (!parsePair(argv[++i], 'x', options.screenWidth, options.screenHeight) ||
          options.screenWidth == 0 || options.screenHeight == 0) {
        std::fprintf(stderr, "scenerist-render: bad screen size: %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--style" && hasValue) {
      // Codes 7 to 255 pass too, although the usage names only 0 to 6; the renderer gets them as
      // they are.
      if (!parseNumber(argv[++i], n) || n > 255) {
        std::fprintf(stderr, "scenerist-render: bad placement code: %s\n", argv[i]);
        return 2;
      }
      options.style = static_cast<scenerist::WallpaperStyle>(n);
    } else if (arg == "--filter" && hasValue) {
      if (!parseNumber(argv[++i], n) || n > 255) {
        std::fprintf(stderr, "scenerist-render: bad filter: %s\n", argv[i]);
        return 2;
      }
      options.filter = static_cast<int>(n);
    } else if (arg == "--origin" && hasValue) {
      if (!parsePair(argv[++i], ',', options.originX, options.originY)) {
        std::fprintf(stderr, "scenerist-render: bad origin: %s\n", argv[i]);
        return 2;
      }
    } else if (arg.starts_with("--") || !output.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    } else if (input.empty()) {
      input = arg;
    } else {
      output = arg;
    }
  }
  // output is filled only once input is, so this one test covers both names.
  if (output.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // RenderError has its own handler because only it carries the stage, which separates an
  // unreadable input from a later failure. Both end with status 1.
  try {
    renderWallpaperFile(input, options, output);
  } catch (const RenderError& e) {
    if (e.stage() == RenderError::Stage::Load)
      std::fprintf(stderr, "Could not load image \"%s\": %s\n", input.c_str(), e.what());
    else
      std::fprintf(stderr, "scenerist-render: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scenerist-render: %s\n", e.what());
    return 1;
  }
  return 0;
}
