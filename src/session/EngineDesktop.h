// The session's desktop as the engine sees it: applying, clearing, the change sound, the colour.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "desktop/DesktopBackend.h"
#include "desktop/Detect.h"
#include "desktop/LockScreen.h"
#include "engine/DesktopApply.h"
#include "engine/SoundPlayer.h"

namespace scenerist {
class RegistryStore;
}

namespace scenerist::desktop {

// The primary screen at the moment of a change (the windows ask Qt for it).
struct ScreenInfo {
  int width = 0;  // physical pixels
  int height = 0;
  QString name;  // QScreen::name()
};
using ScreenSource = std::function<ScreenInfo()>;

class EngineDesktop : public WallpaperDesktop, public SoundPlayer {
 public:
  // The colour around the picture is read from the store's Control Panel\Colors at each change;
  // while none is stored, the desktop keeps its own. The store outlives this object.
  EngineDesktop(std::unique_ptr<DesktopBackend> backend, ScreenSource screen, RegistryStore& store);

  void setWallpaper(const QString& file, WallpaperStyle style, uint32_t originX,
                    uint32_t originY) override;
  void setRenderedWallpaper(const QString& file, const imaging::Bitmap& pixels,
                            WallpaperStyle style, uint32_t originX, uint32_t originY) override;
  // Where the desktop cannot show a picture per monitor, one picture of the whole layout is
  // composed and shown spanned; a layout too large to compose is left as it was. A desktop
  // that cannot span either shows the first picture (the primary's) alone.
  void setMonitorWallpapers(const std::vector<MonitorWallpaper>& pictures) override;
  void clearWallpaper() override;
  std::optional<uint32_t> ownColor() override;
  void play(const QString& file) override;

  // The options dialog's colour pick: Control Panel\Colors "Background" as "R G B" (the key is
  // created when missing), then the desktop's own background colour, also when the key does
  // not open.
  void setBackgroundColor(uint32_t color);

  DesktopBackend& backend() { return *backend_; }
  void setBackend(std::unique_ptr<DesktopBackend> backend) { backend_ = std::move(backend); }
  // As DesktopSession::takeChangeFailure: a change the desktop refused, or one it says it took
  // and then does not hold when read back.
  QString takeChangeFailure() { return std::exchange(failure_, QString()); }

  // The session's lock screen, found from the system environment at the first use unless one
  // was set.
  LockScreen& lockScreen();
  void setLockScreen(std::unique_ptr<LockScreen> lock) { lock_ = std::move(lock); }
  // While on, a change the desktop took and kept goes to the lock screen too (the primary
  // monitor's picture when each has its own); a clear leaves the lock screen as it is.
  void setLockScreenFollows(bool follows) { lockFollows_ = follows; }
  QString takeLockScreenFailure() { return std::exchange(lockFailure_, QString()); }

 private:
  // Records what became of a change: refused, or else what the read-back finds.
  void judge(bool taken);
  void followOnLockScreen(const WallpaperRequest& request);
  std::optional<uint32_t> storedColor();
  void show(const QString& file, const imaging::Bitmap* pixels, WallpaperStyle style,
            uint32_t originX, uint32_t originY);

  std::unique_ptr<DesktopBackend> backend_;
  ScreenSource screen_;
  RegistryStore& store_;
  QString failure_;
  std::unique_ptr<LockScreen> lock_;
  bool lockFollows_ = false;
  QString lockFailure_;
};

// For --status on a Wayland session: the backend that shows the wallpaper, or what was tried
// in vain; empty without a Wayland display.
QString waylandShownBy(DesktopBackend& backend);

// The backends for this session, picked from the system environment.
std::unique_ptr<DesktopBackend> sessionBackends(WaylandWay way = WaylandWay::OwnSurface);

}  // namespace scenerist::desktop
