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
  X11Root,     // any X11 session: the root window's pixmap
  LayerShell,  // our own surface, on Wayland compositors that offer wlr layer-shell
};

QString kindName(BackendKind kind);

// How a Wayland compositor with no settings of its own shows the wallpaper: our own surface,
// or its wallpaper program (sway's swaybg, hyprpaper) where it has one.
enum class WaylandWay { OwnSurface, DesktopProgram };

// The compositor's name for the user ("sway", "Hyprland", "wayfire", ...); empty when the
// environment does not tell.
QString compositorName(const QProcessEnvironment& env);

// Backends to try, best first: the desktops named by XDG_CURRENT_DESKTOP (a colon list, in
// its order; DESKTOP_SESSION when that names nothing known), then compositors found by their
// sockets (SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE), then the X11 root window when DISPLAY is set
// and the session is not Wayland (there the root is hidden under the compositor). With
// WAYLAND_DISPLAY set, our own surface comes before the compositors' wallpaper programs, or
// after them when way says so; desktops with settings of their own stay first.
std::vector<BackendKind> detectBackends(const QProcessEnvironment& env,
                                        WaylandWay way = WaylandWay::OwnSurface);

}  // namespace scenerist::desktop
