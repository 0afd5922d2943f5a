// The window's desktop seam over the session's desktop, the autostart entry and the sound.
#include "session/SessionDesktop.h"

#include "desktop/Autostart.h"
#include "desktop/ChangeSound.h"
#include "session/EngineDesktop.h"

namespace scenerist::desktop {

// Passes the window's requests on, most of them to the EngineDesktop, the autostart entry and the
// change sound to free functions. The desktop is held by reference and has to outlive this object.
// The one thing remembered between calls is byProgram_, the way the wallpaper is being shown.
SessionDesktop::SessionDesktop(EngineDesktop& desktop, QString program)
    : desktop_(desktop), program_(std::move(program)) {}

bool SessionDesktop::setIconsHidden(bool hidden) {
  return hidden ? desktop_.backend().hideIcons() : desktop_.backend().showIcons();
}

std::optional<uint32_t> SessionDesktop::backgroundColor() { return desktop_.ownColor(); }

void SessionDesktop::setBackgroundColor(uint32_t color) { desktop_.setBackgroundColor(color); }

bool SessionDesktop::startsWithSession() { return autostartExists(); }

bool SessionDesktop::setStartsWithSession(bool on) {
  return on ? writeAutostart(program_) : removeAutostart();
}

// The qualified name is needed: without it the call would find this method and recurse without
// end.
void SessionDesktop::playChangeSound(const QString& file) { desktop::playChangeSound(file); }

QString SessionDesktop::shownBy() { return waylandShownBy(desktop_.backend()); }

void SessionDesktop::setWallpaperByDesktopProgram(bool on) {
  // A new backend drops the old one together with what it shows, so an unchanged choice must not
  // get that far. byProgram_ starts false, which matches the default way of sessionBackends().
  if (on == byProgram_) return;
  byProgram_ = on;
  // Our surface, when it was the one, goes with its backend.
  desktop_.setBackend(sessionBackends(on ? WaylandWay::DesktopProgram : WaylandWay::OwnSurface));
}

QString SessionDesktop::takeChangeFailure() { return desktop_.takeChangeFailure(); }

QString SessionDesktop::replacedBy(const QString& ourFolder) {
  return desktop_.backend().replacedBy(ourFolder);
}

QString SessionDesktop::lockScreenUnavailable() {
  return desktop_.lockScreen().unavailableReason();
}

void SessionDesktop::setLockScreenFollows(bool follows) { desktop_.setLockScreenFollows(follows); }

QString SessionDesktop::takeLockScreenFailure() { return desktop_.takeLockScreenFailure(); }

}  // namespace scenerist::desktop
