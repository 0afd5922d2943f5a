// The ordered list of desktop backends for a session, falling back to the next on failure.
#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <memory>
#include <vector>

#include "desktop/DesktopBackend.h"
#include "desktop/Detect.h"

namespace scenerist::desktop {

// One backend of a kind, talking to the session the environment describes.
std::unique_ptr<DesktopBackend> makeBackend(BackendKind kind, const QProcessEnvironment& env);

// Tries its backends in order; the first that takes a change becomes the one asked first
// next time. Reports the name of that one (or of the first available before any change).
class BackendChain : public DesktopBackend {
 public:
  explicit BackendChain(std::vector<std::unique_ptr<DesktopBackend>> backends);
  // The backends detectBackends() names for env; the program passes the system environment.
  static std::unique_ptr<BackendChain> forEnvironment(const QProcessEnvironment& env,
                                                      WaylandWay way = WaylandWay::OwnSurface);

  QString name() const override;
  bool available() override;
  bool showWallpaper(const WallpaperRequest& request) override;
  // The first available desktop's, as showMonitorWallpapers asks.
  bool canSpan() override;
  // Only the first available desktop is asked: one that shows a single picture says so, and
  // the composed layout then goes to it rather than past it to another.
  bool showMonitorWallpapers(const std::vector<MonitorRequest>& pictures,
                             std::optional<uint32_t> color) override;
  bool clearWallpaper(std::optional<uint32_t> color) override;
  bool setBackgroundColor(uint32_t color) override;
  // The first available backend that can tell, the one that worked last time first.
  std::optional<uint32_t> ownColor() override;
  // The first available backend's.
  bool showsWhileRunning() override;
  // Icons belong to the desktop itself: the first available backend that has a switch.
  bool hasIconSwitch() override;
  bool hideIcons() override;
  bool showIcons() override;
  // The backend that took the last change reads it back.
  QString checkLastChange() override;
  // The first available backend's answer, the one that worked last time first.
  QString replacedBy(const QString& ourFolder) override;

  size_t size() const { return backends_.size(); }
  QStringList names() const;

 private:
  template <typename Call>
  bool firstThatTakes(Call call);
  // The one that worked last time if it is there, else the first available; -1 for none.
  int firstAvailable();
  DesktopBackend* iconBackend();

  std::vector<std::unique_ptr<DesktopBackend>> backends_;
  size_t active_ = 0;
  DesktopBackend* icons_ = nullptr;
  bool iconsLooked_ = false;
};

}  // namespace scenerist::desktop
