// Factories of the backends, one source file each, and what several of them share.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

#include "desktop/DesktopBackend.h"
#include "desktop/Detect.h"
#include "desktop/LockScreen.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {

std::unique_ptr<DesktopBackend> makeX11RootBackend(const QProcessEnvironment& env);
// GNOME (and the desktops using its keys), Budgie, Cinnamon, MATE.
std::unique_ptr<DesktopBackend> makeGSettingsBackend(BackendKind kind);
std::unique_ptr<DesktopBackend> makeXfceBackend();
std::unique_ptr<DesktopBackend> makePlasmaBackend();
// socket: $SWAYSOCK.
std::unique_ptr<DesktopBackend> makeSwayBackend(const QString& socket);
// LXQt (pcmanfm-qt) or LXDE (pcmanfm).
std::unique_ptr<DesktopBackend> makePcmanfmBackend(BackendKind kind,
                                                   const QProcessEnvironment& env);
std::unique_ptr<DesktopBackend> makeHyprlandBackend(const QProcessEnvironment& env);
// Our own surface, on the compositor WAYLAND_DISPLAY names.
std::unique_ptr<DesktopBackend> makeLayerShellBackend(const QProcessEnvironment& env);

// The lock screen of a GSettings desktop (GNOME, Budgie, Cinnamon, MATE).
std::unique_ptr<LockScreen> makeGSettingsLockScreen(BackendKind kind);
// A lock screen that cannot be given a picture, for the reason given.
std::unique_ptr<LockScreen> noLockScreen(const QString& reason);
// The request's picture for the lock screen, under fresh names of its own ("Scenerist Lock
// Screen N") in the folder "Shown" beside the request's file, as prepareForDesktop gives it.
std::optional<PreparedPicture> prepareLockPicture(const WallpaperRequest& request, bool hasFit,
                                                  bool hasCenter);

// Every call to a desktop over the bus, a socket or a helper program waits at most this long.
inline constexpr int kCallTimeoutMs = 3000;

// Whether the session bus has the name, or (when activatable) can start its owner.
bool hasBusName(const QString& name, bool activatable);

// The program's full path along the session's PATH; empty when it is not installed.
QString findProgram(const QString& name, const QProcessEnvironment& env);

// A helper program run with an argument list, never through a shell; true when it ended
// with status 0 in time.
bool runHelper(const QString& name, const QStringList& args, const QProcessEnvironment& env);
// The same, with what the program wrote to stdout; nothing unless it ended with status 0.
std::optional<QString> helperOutput(const QString& name, const QStringList& args,
                                    const QProcessEnvironment& env);

// A small picture of the colour alone in the program's data folder; empty on failure.
QString writeColourTile(uint32_t color);

// Desktops with no way to set their colour from outside: the colour is painted into a
// picture of the screen's size, composed again from the last request on every change.

class ColourByPictureBackend : public DesktopBackend {
 public:
  bool showWallpaper(const WallpaperRequest& request) override {
    last_ = request;
    last_.pixels = nullptr;
    cleared_ = false;
    return show(request);
  }
  // A picture of the colour alone, at the size last shown; with no colour of ours, the
  // desktop's own where it can show that.
  bool clearWallpaper(std::optional<uint32_t> color) override {
    cleared_ = true;
    if (last_.file.isEmpty()) {
      if (!color) return clearWithoutPicture();
      // Nothing shown in this run to size a picture by (a clear from the command line): a
      // tile of the colour fills any screen.
      return showColourTile(*color);
    }
    if (!color && clearWithoutPicture()) return true;
    WallpaperRequest blank = last_;
    blank.color = color;
    blank.style = WallpaperStyle::Position;
    blank.originX = blank.originY = 0xFFFFFFFFu;  // the image lies off the screen
    return show(blank);
  }
  bool setBackgroundColor(uint32_t color) override {
    if (last_.file.isEmpty()) return false;  // nothing known to paint the colour into
    // Cleared, the desktop shows the colour alone, never the last picture again.
    if (cleared_) return clearWallpaper(color);
    last_.color = color;
    return show(last_);
  }

 protected:
  virtual bool show(const WallpaperRequest& request) = 0;
  virtual bool clearWithoutPicture() { return false; }
  bool showColourTile(uint32_t color) {
    const QString tile = writeColourTile(color);
    if (tile.isEmpty()) return false;
    WallpaperRequest request;
    request.file = tile;
    request.style = WallpaperStyle::Tile;
    request.color = color;
    return show(request);
  }

 private:
  WallpaperRequest last_;
  bool cleared_ = false;
};

}  // namespace scenerist::desktop
