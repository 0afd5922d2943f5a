// Which desktop backends fit a session, read from an environment passed in.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <vector>

namespace scenerist::desktop {

enum class BackendKind {
  Gnome,   // also Ubuntu, Pantheon, Unity, GNOME Flashback
  Budgie,  // GNOME's background keys, its own icon switch
  Cinnamon,
  Mate,
  Xfce,
  Plasma,
  Lxqt,
  Lxde,
  Sway,  // sway and other compositors speaking its IPC
  Hyprland,
  X11Root,  // any X11 session: the root window's pixmap
};

QString kindName(BackendKind kind);

// Backends to try, best first: the desktops named by XDG_CURRENT_DESKTOP (a colon list, in
// its order; DESKTOP_SESSION when that names nothing known), then compositors found by their
// sockets (SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE), then the X11 root window when DISPLAY is set
// and the session is not Wayland (there the root is hidden under the compositor).
std::vector<BackendKind> detectBackends(const QProcessEnvironment& env);

}  // namespace scenerist::desktop
