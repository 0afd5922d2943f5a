// The session's desktop as the engine sees it.
#include "session/EngineDesktop.h"

#include <exception>

#include "desktop/BackendRegistry.h"
#include "desktop/ChangeSound.h"
#include "system/DesktopColor.h"
#include "system/Registry.h"

namespace scenerist::desktop {

EngineDesktop::EngineDesktop(std::unique_ptr<DesktopBackend> backend, ScreenSource screen,
                             RegistryStore& store)
    : backend_(std::move(backend)), screen_(std::move(screen)), store_(store) {}

// Nothing stored, or a stored value that is no colour: the desktop keeps its own.
std::optional<uint32_t> EngineDesktop::storedColor() {
  try {
    return storedDesktopBackgroundColor(store_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void EngineDesktop::setWallpaper(const QString& file, WallpaperStyle style, uint32_t originX,
                                 uint32_t originY) {
  show(file, nullptr, style, originX, originY);
}

void EngineDesktop::setRenderedWallpaper(const QString& file, const imaging::Bitmap& pixels,
                                         WallpaperStyle style, uint32_t originX, uint32_t originY) {
  show(file, &pixels, style, originX, originY);
}

void EngineDesktop::show(const QString& file, const imaging::Bitmap* pixels, WallpaperStyle style,
                         uint32_t originX, uint32_t originY) {
  const ScreenInfo screen = screen_ ? screen_() : ScreenInfo{};
  backend_->showWallpaper({file, style, originX, originY, storedColor(), screen.width,
                           screen.height, screen.name, pixels});
}

void EngineDesktop::clearWallpaper() { backend_->clearWallpaper(storedColor()); }

std::optional<uint32_t> EngineDesktop::ownColor() { return backend_->ownColor(); }

void EngineDesktop::play(const QString& file) { playChangeSound(file); }

void EngineDesktop::setBackgroundColor(uint32_t color) {
  RegistryKey reg(store_);
  // Nothing else on this system creates the key: the first pick does.
  if (reg.openKey(QStringLiteral("\\Control Panel\\Colors"), true)) {
    reg.writeString(QStringLiteral("Background"),
                    QStringLiteral("%1 %2 %3").arg(red(color)).arg(green(color)).arg(blue(color)));
    reg.closeKey();
  }
  backend_->setBackgroundColor(color);
}

std::unique_ptr<DesktopBackend> sessionBackends() {
  return BackendChain::forEnvironment(QProcessEnvironment::systemEnvironment());
}

}  // namespace scenerist::desktop
