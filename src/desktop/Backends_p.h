// Factories of the backends, one source file each.
#pragma once

#include <QProcessEnvironment>
#include <memory>

#include "desktop/DesktopBackend.h"
#include "desktop/Detect.h"

namespace scenerist::desktop {

std::unique_ptr<DesktopBackend> makeX11RootBackend(const QProcessEnvironment& env);
// GNOME (and the desktops using its keys), Budgie, Cinnamon, MATE.
std::unique_ptr<DesktopBackend> makeGSettingsBackend(BackendKind kind);
// XFCE, Plasma, LXQt, LXDE, sway, Hyprland.
std::unique_ptr<DesktopBackend> makeOtherBackend(BackendKind kind, const QProcessEnvironment& env);

}  // namespace scenerist::desktop
