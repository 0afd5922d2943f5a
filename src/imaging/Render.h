// Turns an image into the picture the wallpaper file holds, for one placement code.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/Bitmap.h"
#include "imaging/ImageError.h"
#include "imaging/Resample.h"
#include "imaging/WallpaperStyle.h"

namespace scenerist::imaging {

// The size of the rendered picture and whether it passes through the resampler, which then
// fills it from the window of the image (the whole image unless the placement crops).
struct RenderPlan {
  RenderPlan() = default;
  RenderPlan(uint32_t w, uint32_t h, bool resampled, SourceWindow cut = {})
      : width(w), height(h), resample(resampled), window(cut) {}

  uint32_t width = 0;
  uint32_t height = 0;
  bool resample = false;
  SourceWindow window;
};

// Tile, Center, Position, PositionTile: the image's own size, not resampled (tiling, centring
// and origins are the desktop's work). Fit: the screen size. AutoFit: the largest size with the
// image's aspect ratio that fits the screen, halves rounding to even (the image's own size, not
// resampled, when it is exactly the screen's). Fill: the screen size, from the window of the
// image that covers the screen when the image is scaled to cover it keeping its aspect and
// centred (the screen's overflow cut off, the covering size rounded as a resize to "WxH^"
// does); the image's own size, not resampled, when it is exactly the screen's. Any other code:
// the image's size, through the resampler.
RenderPlan planRender(WallpaperStyle style, uint32_t imageWidth, uint32_t imageHeight,
                      uint32_t screenWidth, uint32_t screenHeight);

struct RenderOptions {
  WallpaperStyle style = WallpaperStyle::Tile;
  uint32_t screenWidth = 0;  // primary screen in physical pixels
  uint32_t screenHeight = 0;
  uint32_t originX = 0;     // the desktop places the file there (Position, PositionTile); the
  uint32_t originY = 0;     // file's pixels do not depend on them
  int filter = 0;           // stretchFilter setting; other values act as Lanczos
  uint32_t background = 0;  // desktop colour 0xRRGGBB under transparent parts
};

// The window of a bitmap as a bitmap of its own; raises ImageError when it leaves the bitmap.
Bitmap cropBitmap(const Bitmap& bitmap, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// Composes every pixel over the opaque colour 0xRRGGBB; alpha becomes 255.
void flattenOnto(Bitmap& bitmap, uint32_t rgb);

// Flattens the decoded image and resamples it when the plan says so.
Bitmap renderWallpaper(Bitmap source, const RenderOptions& options);

// A failure of renderWallpaperFile, with the step that failed: the caller words it.
class RenderError : public ImageError {
 public:
  enum class Stage {
    Load,        // the image could not be read; what() is the reader's text
    Resize,      // resampling or writing the resampled picture failed
    WriteImage,  // writing the picture at its own size failed
  };
  RenderError(Stage stage, const std::string& text, bool resource = false)
      : ImageError(text), stage_(stage), resource_(resource) {}
  Stage stage() const { return stage_; }
  // Our limits or memory stopped it, not the file (see isResourceError).
  bool resourceError() const { return resource_; }

 private:
  Stage stage_;
  bool resource_;
};

// Reads the image, renders it and writes it as a 32-bit BMP at bmpPath (the whole apply
// short of telling the desktop). Raises RenderError. Returns what was written; with rendered,
// the written pixels go there too, so a desktop drawn by us need not read the file back.
RenderPlan renderWallpaperFile(const std::string& imagePath, const RenderOptions& options,
                               const std::string& bmpPath, Bitmap* rendered = nullptr);

}  // namespace scenerist::imaging
