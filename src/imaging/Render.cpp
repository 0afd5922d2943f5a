// The rendering of one wallpaper: decode, flatten, size by placement code, resample, write.
#include "imaging/Render.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"

namespace scenerist::imaging {
namespace {

// Rounds to nearest with halves to even (the default floating-point mode).
uint32_t RoundHalfEven(double v) {
  const int old = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(old);
  return r <= 0 ? 0u : r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

// x / 255 rounded, exact for every x in 0..255 * 255.
inline uint32_t Div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

}  // namespace

RenderPlan PlanRender(uint8_t style, uint32_t iw, uint32_t ih, uint32_t sw, uint32_t sh) {
  switch (style) {
    case 0:
    case 1:
    case 3:
    case 5:
      return {iw, ih, false};
    case 2:
      return {sw, sh, true};
    case 4: {
      if (iw == sw && ih == sh) return {iw, ih, false};
      const double rw = double(iw) / sw, rh = double(ih) / sh;
      const double r = rw >= rh ? rw : rh;
      RenderPlan p{RoundHalfEven(iw / r), RoundHalfEven(ih / r), true};
      // A very long, thin image would round one side to nothing: keep one pixel.
      if (sw > 0 && sh > 0) {
        p.width = std::max(p.width, 1u);
        p.height = std::max(p.height, 1u);
      }
      return p;
    }
    default:
      return {iw, ih, true};
  }
}

namespace {

void FlattenRows(Bitmap& bitmap, uint32_t rgb, uint32_t y0, uint32_t y1) {
  const uint32_t bg[3] = {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF};  // B, G, R
  const size_t w = bitmap.width();
  for (uint32_t y = y0; y < y1; ++y) {
    uint8_t* p = bitmap.row(y);
    // Most images are opaque: a cheap test per row skips them.
    uint32_t all = 0xFFFFFFFFu;
    for (size_t x = 0; x < w; ++x) {
      uint32_t px;
      std::memcpy(&px, p + x * 4, 4);
      all &= px;
    }
    if ((all >> 24) == 0xFF) continue;
    for (size_t x = 0; x < w; ++x, p += 4) {
      const uint32_t a = p[3];
      if (a == 255) continue;
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(Div255(p[c] * a + bg[c] * (255 - a)));
      p[3] = 255;
    }
  }
}

}  // namespace

void FlattenOnto(Bitmap& bitmap, uint32_t rgb) {
  const uint32_t h = bitmap.height();
  // A large image is read by two threads: the test alone is a pass over 100 MB for a photo.
  if (uint64_t{bitmap.width()} * h < (1u << 20)) return FlattenRows(bitmap, rgb, 0, h);
  std::thread other;
  try {
    other = std::thread([&bitmap, rgb, h] { FlattenRows(bitmap, rgb, h / 2, h); });
  } catch (const std::system_error&) {
    return FlattenRows(bitmap, rgb, 0, h);  // no thread to be had: do it alone
  }
  FlattenRows(bitmap, rgb, 0, h / 2);
  other.join();
}

Bitmap RenderWallpaper(Bitmap source, const RenderOptions& o) {
  // Flattening first leaves an opaque image, so the resampler needs no premultiplied alpha
  // and the colours under transparent pixels cannot bleed into the picture.
  FlattenOnto(source, o.background);
  const RenderPlan plan =
      PlanRender(o.style, source.width(), source.height(), o.screenWidth, o.screenHeight);
  if (!plan.resample) return source;
  return Resample(source, plan.width, plan.height, FilterFromSetting(o.filter));
}

RenderPlan RenderWallpaperFile(const std::string& imagePath, const RenderOptions& o,
                               const std::string& bmpPath) {
  using Stage = RenderError::Stage;
  Bitmap source;
  try {
    source = ReadImage(imagePath);
  } catch (const std::bad_alloc&) {
    throw RenderError(Stage::Load, "Not enough memory to load the image");
  } catch (const std::exception& e) {
    throw RenderError(Stage::Load, e.what());
  }
  FlattenOnto(source, o.background);
  const RenderPlan plan =
      PlanRender(o.style, source.width(), source.height(), o.screenWidth, o.screenHeight);
  if (!plan.resample) {
    try {
      WriteBmp32(source, bmpPath);
    } catch (const std::exception& e) {
      throw RenderError(Stage::WriteImage, e.what());
    }
    return plan;
  }
  try {
    Bitmap target = Resample(source, plan.width, plan.height, FilterFromSetting(o.filter));
    source = Bitmap();  // give the memory back before the write
    WriteBmp32(target, bmpPath);
  } catch (const std::bad_alloc&) {
    throw RenderError(Stage::Resize, "Not enough memory to resize the image");
  } catch (const std::exception& e) {
    throw RenderError(Stage::Resize, e.what());
  }
  return plan;
}

}  // namespace scenerist::imaging
