// What applying a wallpaper needs from outside the engine: the desktop, the change sound, the
// settings and screen of the moment, and the busy cursor. The program hands them to the engine
// at its construction; tests hand fakes.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/WallpaperTypes.h"

namespace scenerist {
namespace imaging {
class Bitmap;
}

class SoundPlayer;

// One monitor's part of a change that gives every monitor its own picture (or one picture
// spanned over the whole layout: then a single part of the layout's size).
struct MonitorWallpaper {
  int x = 0;  // the area in the monitor layout, physical pixels
  int y = 0;
  int width = 0;
  int height = 0;
  QString connector;
  QString file;                             // the rendered picture
  const imaging::Bitmap* pixels = nullptr;  // its pixels, for the length of the call
  WallpaperStyle style = WallpaperStyle::Center;
  uint32_t originX = 0;  // relative to the area
  uint32_t originY = 0;
};

// Makes the desktop show the rendered file, or no picture. Results are not the engine's
// business: a desktop that cannot take the change leaves the old picture.
class WallpaperDesktop {
 public:
  virtual ~WallpaperDesktop() = default;
  // Origins are those written to the store: the entry's for codes 3 and 5, else 0.
  virtual void setWallpaper(const QString& file, WallpaperStyle style, uint32_t originX,
                            uint32_t originY) = 0;
  // The same with the file's pixels at hand for the length of the call, so a desktop that
  // draws them itself need not read the file back. The file is written either way.
  virtual void setRenderedWallpaper(const QString& file, const imaging::Bitmap& pixels,
                                    WallpaperStyle style, uint32_t originX, uint32_t originY) {
    (void)pixels;
    setWallpaper(file, style, originX, originY);
  }
  // Every area its own picture in one change; by default the first one alone, as above.
  virtual void setMonitorWallpapers(const std::vector<MonitorWallpaper>& pictures) {
    if (pictures.empty()) return;
    const MonitorWallpaper& first = pictures.front();
    if (first.pixels)
      setRenderedWallpaper(first.file, *first.pixels, first.style, first.originX, first.originY);
    else
      setWallpaper(first.file, first.style, first.originX, first.originY);
  }
  virtual void clearWallpaper() = 0;
  // The colour the desktop is set to show by its own settings (0x00BBGGRR), when it can be
  // read: transparent parts take it while no colour of ours is stored.
  virtual std::optional<uint32_t> ownColor() { return std::nullopt; }
};

// The settings and the screen one apply uses. The engine does not read the settings record
// or ask a window system: the windows fill this at each apply.
struct ApplyOptions {
  uint8_t stretchFilter = 0;  // 0 Lanczos, 1 Mitchell, 2 Nearest, 3 Spline; others as 0
  bool playWave = false;
  QString waveFile;
  int screenWidth = 0;  // primary screen in physical pixels
  int screenHeight = 0;
};

// Everything the engine reaches outside itself when it applies or clears. Each part may be
// left empty: no desktop is told, no sound plays, the options are the defaults above, no
// cursor changes. The pointers are not owned and must outlive the engine.
struct WallpaperEnvironment {
  WallpaperDesktop* desktop = nullptr;
  SoundPlayer* sound = nullptr;
  std::function<ApplyOptions()> options;
  // Called with true when the long work of an apply starts and with false when it ends, on
  // every path (the hourglass of the windows).
  std::function<void(bool busy)> busyCursor;
};

}  // namespace scenerist
