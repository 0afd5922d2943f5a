// The ordered list of desktop backends for a session, falling back to the next on failure.
#include "desktop/BackendRegistry.h"

#include "desktop/Backends_p.h"

namespace scenerist::desktop {

std::unique_ptr<DesktopBackend> MakeBackend(BackendKind kind, const QProcessEnvironment& env) {
  switch (kind) {
    case BackendKind::Gnome:
    case BackendKind::Budgie:
    case BackendKind::Cinnamon:
    case BackendKind::Mate:
      return MakeGSettingsBackend(kind);
    case BackendKind::X11Root:
      return MakeX11RootBackend(env);
    case BackendKind::Xfce:
    case BackendKind::Plasma:
    case BackendKind::Lxqt:
    case BackendKind::Lxde:
    case BackendKind::Sway:
    case BackendKind::Hyprland:
      return MakeOtherBackend(kind, env);
  }
  return nullptr;
}

BackendChain::BackendChain(std::vector<std::unique_ptr<DesktopBackend>> backends)
    : backends_(std::move(backends)) {}

std::unique_ptr<BackendChain> BackendChain::ForEnvironment(const QProcessEnvironment& env) {
  std::vector<std::unique_ptr<DesktopBackend>> list;
  for (BackendKind kind : DetectBackends(env))
    if (auto backend = MakeBackend(kind, env)) list.push_back(std::move(backend));
  return std::make_unique<BackendChain>(std::move(list));
}

QString BackendChain::Name() const {
  return active_ < backends_.size() ? backends_[active_]->Name() : QString();
}

bool BackendChain::Available() {
  for (size_t i = 0; i < backends_.size(); ++i) {
    if (backends_[(active_ + i) % backends_.size()]->Available()) {
      active_ = (active_ + i) % backends_.size();
      return true;
    }
  }
  return false;
}

template <typename Call>
bool BackendChain::FirstThatTakes(Call call) {
  // The one that worked last time first, then the rest in their order.
  const size_t n = backends_.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t index = i == 0 ? active_ : (i <= active_ ? i - 1 : i);
    DesktopBackend& backend = *backends_[index];
    if (backend.Available() && call(backend)) {
      active_ = index;
      return true;
    }
  }
  return false;
}

bool BackendChain::ShowWallpaper(const WallpaperRequest& request) {
  return FirstThatTakes([&](DesktopBackend& b) { return b.ShowWallpaper(request); });
}

bool BackendChain::ClearWallpaper(std::optional<uint32_t> color) {
  return FirstThatTakes([&](DesktopBackend& b) { return b.ClearWallpaper(color); });
}

bool BackendChain::SetBackgroundColor(uint32_t color) {
  return FirstThatTakes([&](DesktopBackend& b) { return b.SetBackgroundColor(color); });
}

std::optional<uint32_t> BackendChain::OwnColor() {
  const size_t n = backends_.size();
  for (size_t i = 0; i < n; ++i) {
    DesktopBackend& backend = *backends_[(active_ + i) % n];
    if (!backend.Available()) continue;
    if (const auto color = backend.OwnColor()) return color;
  }
  return std::nullopt;
}

DesktopBackend* BackendChain::IconBackend() {
  if (!iconsLooked_) {
    iconsLooked_ = true;
    for (auto& backend : backends_)
      if (backend->Available() && backend->HasIconSwitch()) {
        icons_ = backend.get();
        break;
      }
  }
  return icons_;
}

bool BackendChain::HasIconSwitch() { return IconBackend() != nullptr; }

bool BackendChain::HideIcons() {
  DesktopBackend* backend = IconBackend();
  return backend && backend->HideIcons();
}

bool BackendChain::ShowIcons() {
  DesktopBackend* backend = IconBackend();
  return backend && backend->ShowIcons();
}

}  // namespace scenerist::desktop
