// The ordered list of desktop backends for a session, falling back to the next on failure.
#pragma once

#include <QProcessEnvironment>
#include <memory>
#include <vector>

#include "desktop/DesktopBackend.h"
#include "desktop/Detect.h"

namespace scenerist::desktop {

// One backend of a kind, talking to the session the environment describes.
std::unique_ptr<DesktopBackend> MakeBackend(BackendKind kind, const QProcessEnvironment& env);

// Tries its backends in order; the first that takes a change becomes the one asked first
// next time. Reports the name of that one (or of the first available before any change).
class BackendChain : public DesktopBackend {
 public:
  explicit BackendChain(std::vector<std::unique_ptr<DesktopBackend>> backends);
  // The backends DetectBackends() names for env; the program passes the system environment.
  static std::unique_ptr<BackendChain> ForEnvironment(const QProcessEnvironment& env);

  QString Name() const override;
  bool Available() override;
  bool ShowWallpaper(const WallpaperRequest& request) override;
  bool ClearWallpaper(std::optional<uint32_t> color) override;
  bool SetBackgroundColor(uint32_t color) override;
  // The first available backend that can tell, the one that worked last time first.
  std::optional<uint32_t> OwnColor() override;
  // Icons belong to the desktop itself: the first available backend that has a switch.
  bool HasIconSwitch() override;
  bool HideIcons() override;
  bool ShowIcons() override;

  size_t size() const { return backends_.size(); }

 private:
  template <typename Call>
  bool FirstThatTakes(Call call);
  DesktopBackend* IconBackend();

  std::vector<std::unique_ptr<DesktopBackend>> backends_;
  size_t active_ = 0;
  DesktopBackend* icons_ = nullptr;
  bool iconsLooked_ = false;
};

}  // namespace scenerist::desktop
