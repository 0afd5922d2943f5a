// The desktop layer installed into the engine: applying, clearing, the change sound, the colour.
#include "desktop/engine/EngineDesktop.h"

#include <exception>

#include "desktop/BackendRegistry.h"
#include "desktop/ChangeSound.h"
#include "system/Registry.h"
#include "system/Toolz.h"

namespace scenerist::desktop {
namespace {

// Nothing stored, or a stored value that is no colour: the desktop keeps its own.
std::optional<uint32_t> StoredColor() {
  try {
    return StoredDesktopBackgroundColor();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Uninstalls on destruction, so the engine never calls a destroyed desktop.
class InstalledDesktop : public EngineDesktop {
 public:
  using EngineDesktop::EngineDesktop;
  ~InstalledDesktop() override {
    SetWallpaperDesktop(nullptr);
    SetChangeSound(nullptr);
  }
};

}  // namespace

EngineDesktop::EngineDesktop(std::unique_ptr<DesktopBackend> backend, ScreenSource screen)
    : backend_(std::move(backend)), screen_(std::move(screen)) {}

void EngineDesktop::SetWallpaper(const QString& file, TWallpaperStyle style, uint32_t originX,
                                 uint32_t originY) {
  const ScreenInfo screen = screen_ ? screen_() : ScreenInfo{};
  backend_->ShowWallpaper({file, static_cast<int>(style), originX, originY, StoredColor(),
                           screen.width, screen.height, screen.name});
}

void EngineDesktop::ClearWallpaper() { backend_->ClearWallpaper(StoredColor()); }

std::optional<uint32_t> EngineDesktop::OwnColor() { return backend_->OwnColor(); }

void EngineDesktop::Play(const QString& file) { PlayChangeSound(file); }

void EngineDesktop::SetBackgroundColor(uint32_t color) {
  TRegistry reg;
  if (reg.OpenKey(QStringLiteral("\\Control Panel\\Colors"), false)) {
    reg.WriteString(QStringLiteral("Background"),
                    QStringLiteral("%1 %2 %3").arg(Red(color)).arg(Green(color)).arg(Blue(color)));
    reg.CloseKey();
  }
  backend_->SetBackgroundColor(color);
}

std::unique_ptr<EngineDesktop> InstallSessionDesktop(ScreenSource screen) {
  auto desktop = std::make_unique<InstalledDesktop>(
      BackendChain::ForEnvironment(QProcessEnvironment::systemEnvironment()), std::move(screen));
  SetWallpaperDesktop(desktop.get());
  SetChangeSound(desktop.get());
  return desktop;
}

}  // namespace scenerist::desktop
