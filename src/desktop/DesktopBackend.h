// One desktop's way of showing the wallpaper, its background colour and its icons.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/WallpaperStyle.h"

namespace scenerist::imaging {
class Bitmap;
}

namespace scenerist::desktop {

// Colours are 0x00BBGGRR, as the store's "Background" value is read.
inline uint8_t red(uint32_t color) { return color & 0xFF; }
inline uint8_t green(uint32_t color) { return (color >> 8) & 0xFF; }
inline uint8_t blue(uint32_t color) { return (color >> 16) & 0xFF; }
// "#rrggbb", lower case.
QString hexColor(uint32_t color);
// A colour as desktops keep it: "#rgb" to "#rrrrggggbbbb", "rgb(r,g,b)" or "r,g,b[,a]" with
// parts 0 to 255. Nothing for any other text.
std::optional<uint32_t> parseDesktopColor(const QString& text);

// What the desktop is asked to show on the primary screen.
struct WallpaperRequest {
  QString file;                                 // the rendered bitmap, full path
  WallpaperStyle style = WallpaperStyle::Tile;  // values outside 0 to 5 are shown centred
  uint32_t originX = 0;                         // used by Position and PositionTile
  uint32_t originY = 0;
  // Background around and behind the image; none leaves the desktop's own colour as it is.
  std::optional<uint32_t> color;
  int screenWidth = 0;  // primary screen in physical pixels; 0 when unknown
  int screenHeight = 0;
  QString monitor;  // the primary screen's name (QScreen::name), for desktops keyed by it
  // The file's pixels when the caller holds them, for the length of the call only: a backend
  // that keeps the request drops them.
  const imaging::Bitmap* pixels = nullptr;
  // The picture is the whole monitor layout, each monitor showing its part.
  bool spanned = false;
};

// One monitor's picture in a change that gives each monitor its own.
struct MonitorRequest {
  int x = 0;  // the monitor in the layout, physical pixels
  int y = 0;
  int width = 0;
  int height = 0;
  QString connector;
  QString file;  // rendered for the monitor's size
  WallpaperStyle style = WallpaperStyle::Center;
  uint32_t originX = 0;  // relative to the monitor
  uint32_t originY = 0;
  const imaging::Bitmap* pixels = nullptr;  // as in WallpaperRequest
};

// Every call is bounded in time and answers false when the desktop did not take the change,
// so the caller can try the next backend.
class DesktopBackend {
 public:
  virtual ~DesktopBackend() = default;

  virtual QString name() const = 0;
  // Whether this desktop can be reached now (its schema installed, its server or bus up).
  virtual bool available() = 0;
  virtual bool showWallpaper(const WallpaperRequest& request) = 0;
  // Whether a spanned request shows each monitor its part of the picture.
  virtual bool canSpan() { return false; }
  // Every monitor its own picture in one change. False when the desktop cannot show more than
  // one picture at once: the caller composes the layout and shows it spanned instead.
  virtual bool showMonitorWallpapers(const std::vector<MonitorRequest>& pictures,
                                     std::optional<uint32_t> color) {
    (void)pictures;
    (void)color;
    return false;
  }
  // No picture: the desktop shows the colour alone (its own one when none is given).
  virtual bool clearWallpaper(std::optional<uint32_t> color) = 0;
  virtual bool setBackgroundColor(uint32_t color) = 0;
  // The colour the desktop is set to show by its own settings, when it can be read; pictures
  // we compose without a colour of ours take it.
  virtual std::optional<uint32_t> ownColor() { return std::nullopt; }
  // Whether what it shows lasts only as long as this process: the program's long-lived
  // instance must then do the showing.
  virtual bool showsWhileRunning() { return false; }

  // The desktop's icon switch. Hiding remembers the desktop's own value and showing puts that
  // value back; without a switch both do nothing.
  virtual bool hasIconSwitch() { return false; }
  virtual bool hideIcons() { return false; }
  virtual bool showIcons() { return false; }

  // Reads back the last change this backend said it took: empty when the desktop holds what
  // it was given (or holds nothing that can be read), else what it holds instead, as the user
  // reads it.
  virtual QString checkLastChange() { return {}; }
  // Whether another program replaced our picture: what the desktop shows instead, or empty
  // when it shows ours (a file in ourFolder, the root pixmap we made, no picture after a clear)
  // or cannot tell.
  virtual QString replacedBy(const QString& ourFolder) {
    (void)ourFolder;
    return {};
  }
};

}  // namespace scenerist::desktop
