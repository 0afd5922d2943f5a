// The desktop layer installed into the engine: applying, clearing, the change sound, the colour.
#include "desktop/engine/EngineDesktop.h"

#include <exception>

#include "desktop/BackendRegistry.h"
#include "desktop/ChangeSound.h"
#include "system/DesktopColor.h"
#include "system/Registry.h"

namespace scenerist::desktop {
namespace {

// Nothing stored, or a stored value that is no colour: the desktop keeps its own.
std::optional<uint32_t> storedColor() {
  try {
    return storedDesktopBackgroundColor();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Uninstalls on destruction, so the engine never calls a destroyed desktop.
class InstalledDesktop : public EngineDesktop {
 public:
  using EngineDesktop::EngineDesktop;
  ~InstalledDesktop() override {
    setWallpaperDesktop(nullptr);
    setChangeSound(nullptr);
  }
};

}  // namespace

EngineDesktop::EngineDesktop(std::unique_ptr<DesktopBackend> backend, ScreenSource screen)
    : backend_(std::move(backend)), screen_(std::move(screen)) {}

void EngineDesktop::setWallpaper(const QString& file, WallpaperStyle style, uint32_t originX,
                                 uint32_t originY) {
  const ScreenInfo screen = screen_ ? screen_() : ScreenInfo{};
  backend_->showWallpaper({file, static_cast<int>(style), originX, originY, storedColor(),
                           screen.width, screen.height, screen.name});
}

void EngineDesktop::clearWallpaper() { backend_->clearWallpaper(storedColor()); }

std::optional<uint32_t> EngineDesktop::ownColor() { return backend_->ownColor(); }

void EngineDesktop::play(const QString& file) { playChangeSound(file); }

void EngineDesktop::setBackgroundColor(uint32_t color) {
  RegistryKey reg;
  if (reg.openKey(QStringLiteral("\\Control Panel\\Colors"), false)) {
    reg.writeString(QStringLiteral("Background"),
                    QStringLiteral("%1 %2 %3").arg(red(color)).arg(green(color)).arg(blue(color)));
    reg.closeKey();
  }
  backend_->setBackgroundColor(color);
}

std::unique_ptr<EngineDesktop> installSessionDesktop(ScreenSource screen) {
  auto desktop = std::make_unique<InstalledDesktop>(
      BackendChain::forEnvironment(QProcessEnvironment::systemEnvironment()), std::move(screen));
  setWallpaperDesktop(desktop.get());
  setChangeSound(desktop.get());
  return desktop;
}

}  // namespace scenerist::desktop
