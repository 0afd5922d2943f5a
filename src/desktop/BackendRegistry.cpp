// The ordered list of desktop backends for a session, falling back to the next on failure.
#include "desktop/BackendRegistry.h"

#include "desktop/Backends_p.h"

namespace scenerist::desktop {

// Only some kinds need the session's environment; the GSettings, Xfce and Plasma factories are
// called without it.
std::unique_ptr<DesktopBackend> makeBackend(BackendKind kind, const QProcessEnvironment& env) {
  switch (kind) {
    case BackendKind::Gnome:
    case BackendKind::Budgie:
    case BackendKind::Cinnamon:
    case BackendKind::Mate:
      return makeGSettingsBackend(kind);
    case BackendKind::X11Root:
      return makeX11RootBackend(env);
    case BackendKind::Xfce:
      return makeXfceBackend();
    case BackendKind::Plasma:
      return makePlasmaBackend();
    case BackendKind::Sway:
      return makeSwayBackend(env.value(QStringLiteral("SWAYSOCK")));
    case BackendKind::Lxqt:
    case BackendKind::Lxde:
      return makePcmanfmBackend(kind, env);
    case BackendKind::Hyprland:
      return makeHyprlandBackend(env);
    case BackendKind::LayerShell:
      return makeLayerShellBackend(env);
  }
  // Reached only by a value without a case above; forEnvironment() leaves such a null out of the
  // chain.
  return nullptr;
}

// Takes ownership of the backends. The list is not changed afterwards, which keeps active_ a valid
// index and the raw pointer icons_ good for the chain's whole life.
BackendChain::BackendChain(std::vector<std::unique_ptr<DesktopBackend>> backends)
    : backends_(std::move(backends)) {}

std::unique_ptr<BackendChain> BackendChain::forEnvironment(const QProcessEnvironment& env,
                                                           WaylandWay way) {
  std::vector<std::unique_ptr<DesktopBackend>> list;
  // The order of detectBackends() becomes the fallback order. Nulls are dropped here because the
  // chain's methods use each entry without checking it.
  for (BackendKind kind : detectBackends(env, way))
    if (auto backend = makeBackend(kind, env)) list.push_back(std::move(backend));
  return std::make_unique<BackendChain>(std::move(list));
}

QStringList BackendChain::names() const {
  QStringList list;
  for (const auto& backend : backends_) list << backend->name();
  return list;
}

// Until available() or a change has moved active_, this names the first backend in the list,
// whether or not it is available.
QString BackendChain::name() const {
  return active_ < backends_.size() ? backends_[active_]->name() : QString();
}

// Not a pure query: it moves active_ to the backend it finds. The search wraps round from active_,
// so with three backends and active_ 1 it asks 1, 2, 0.
bool BackendChain::available() {
  for (size_t i = 0; i < backends_.size(); ++i) {
    if (backends_[(active_ + i) % backends_.size()]->available()) {
      active_ = (active_ + i) % backends_.size();
      return true;
    }
  }
  return false;
}

// A backend that is unavailable or returns false passes the call on to the next. When none takes
// it, active_ stays as it was, so the next call starts from the same place.
template <typename Call>
bool BackendChain::firstThatTakes(Call call) {
  // The one that worked last time first, then the rest in their order.
  const size_t n = backends_.size();
  for (size_t i = 0; i < n; ++i) {
    // Puts active_ in front without asking it twice. With four backends and active_ 2 the order is
    // 2, 0, 1, 3: up to active_ the index lags i by one, beyond it they agree.
    const size_t index = i == 0 ? active_ : (i <= active_ ? i - 1 : i);
    DesktopBackend& backend = *backends_[index];
    if (backend.available() && call(backend)) {
      active_ = index;
      return true;
    }
  }
  return false;
}

bool BackendChain::showWallpaper(const WallpaperRequest& request) {
  return firstThatTakes([&](DesktopBackend& b) { return b.showWallpaper(request); });
}

// Same order as firstThatTakes(), but active_ is not moved, so the queries built on it do not
// change which backend is preferred.
int BackendChain::firstAvailable() {
  const size_t n = backends_.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t index = i == 0 ? active_ : (i <= active_ ? i - 1 : i);
    if (backends_[index]->available()) return int(index);
  }
  return -1;
}

bool BackendChain::canSpan() {
  const int index = firstAvailable();
  return index >= 0 && backends_[index]->canSpan();
}

bool BackendChain::showMonitorWallpapers(const std::vector<MonitorRequest>& pictures,
                                         std::optional<uint32_t> color) {
  const int index = firstAvailable();
  if (index < 0) return false;
  // Set before the call and kept even if it fails, so name() and checkLastChange() then refer to
  // the backend that was asked.
  active_ = size_t(index);
  return backends_[index]->showMonitorWallpapers(pictures, color);
}

bool BackendChain::clearWallpaper(std::optional<uint32_t> color) {
  return firstThatTakes([&](DesktopBackend& b) { return b.clearWallpaper(color); });
}

bool BackendChain::setBackgroundColor(uint32_t color) {
  return firstThatTakes([&](DesktopBackend& b) { return b.setBackgroundColor(color); });
}

std::optional<uint32_t> BackendChain::ownColor() {
  const size_t n = backends_.size();
  for (size_t i = 0; i < n; ++i) {
    DesktopBackend& backend = *backends_[(active_ + i) % n];
    if (!backend.available()) continue;
    // An available backend that cannot tell its colour does not end the search; the next one is
    // asked.
    if (const auto color = backend.ownColor()) return color;
  }
  return std::nullopt;
}

bool BackendChain::showsWhileRunning() {
  const int index = firstAvailable();
  return index >= 0 && backends_[index]->showsWhileRunning();
}

// Searches once, in list order and regardless of active_, and remembers the result even when it
// found nothing. Hiding and showing therefore reach the same backend, however active_ moves in
// between; a backend that becomes available later is not picked up.
DesktopBackend* BackendChain::iconBackend() {
  if (!iconsLooked_) {
    iconsLooked_ = true;
    for (auto& backend : backends_)
      if (backend->available() && backend->hasIconSwitch()) {
        icons_ = backend.get();
        break;
      }
  }
  return icons_;
}

bool BackendChain::hasIconSwitch() { return iconBackend() != nullptr; }

bool BackendChain::hideIcons() {
  DesktopBackend* backend = iconBackend();
  return backend && backend->hideIcons();
}

bool BackendChain::showIcons() {
  DesktopBackend* backend = iconBackend();
  return backend && backend->showIcons();
}

// Asks active_ without checking that it is still available; the size check covers an empty chain.
QString BackendChain::checkLastChange() {
  return active_ < backends_.size() ? backends_[active_]->checkLastChange() : QString();
}

QString BackendChain::replacedBy(const QString& ourFolder) {
  const size_t n = backends_.size();
  for (size_t i = 0; i < n; ++i) {
    DesktopBackend& backend = *backends_[(active_ + i) % n];
    // The first available backend's answer is final, even an empty one, unlike in ownColor().
    if (backend.available()) return backend.replacedBy(ourFolder);
  }
  return {};
}

}  // namespace scenerist::desktop
