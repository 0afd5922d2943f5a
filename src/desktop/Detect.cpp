// Which desktop backends fit a session, read from an environment passed in.
#include "desktop/Detect.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace scenerist::desktop {
namespace {

// Turns one desktop name into a backend, ignoring case and surrounding blanks; the match is on the
// whole name, so a variant missing from the table gives nothing. Without a slash lastIndexOf gives
// -1, so mid(0) keeps the whole token; "/usr/share/xsessions/plasma" becomes "plasma".
std::optional<BackendKind> kindForToken(QString token) {
  token = token.trimmed().toLower();
  // DESKTOP_SESSION is sometimes a path to the session file.
  token = token.mid(token.lastIndexOf(QLatin1Char('/')) + 1);
  // Names must be written in lower case here, since the token is lowered before the comparison.
  // X11Root has no name: only detectBackends adds it, from DISPLAY.
  static const struct {
    const char* name;
    BackendKind kind;
  } kTable[] = {
      {"gnome", BackendKind::Gnome},
      {"gnome-classic", BackendKind::Gnome},
      {"gnome-flashback", BackendKind::Gnome},
      {"gnome-xorg", BackendKind::Gnome},
      {"ubuntu", BackendKind::Gnome},
      {"ubuntu-xorg", BackendKind::Gnome},
      {"pantheon", BackendKind::Gnome},
      {"unity", BackendKind::Gnome},
      {"budgie", BackendKind::Budgie},
      {"budgie-desktop", BackendKind::Budgie},
      {"x-cinnamon", BackendKind::Cinnamon},
      {"cinnamon", BackendKind::Cinnamon},
      {"cinnamon2d", BackendKind::Cinnamon},
      {"mate", BackendKind::Mate},
      {"xfce", BackendKind::Xfce},
      {"xfce4", BackendKind::Xfce},
      {"xubuntu", BackendKind::Xfce},
      {"kde", BackendKind::Plasma},
      {"plasma", BackendKind::Plasma},
      {"plasmawayland", BackendKind::Plasma},
      {"plasmax11", BackendKind::Plasma},
      {"lxqt", BackendKind::Lxqt},
      {"lxde", BackendKind::Lxde},
      {"lubuntu", BackendKind::Lxde},
      {"sway", BackendKind::Sway},
      {"hyprland", BackendKind::Hyprland},
      // Compositors without settings of their own for the wallpaper.
      {"wayfire", BackendKind::LayerShell},
      {"river", BackendKind::LayerShell},
      {"niri", BackendKind::LayerShell},
      {"labwc", BackendKind::LayerShell},
      {"wlroots", BackendKind::LayerShell},
      {"cosmic", BackendKind::LayerShell},
      {"qtile", BackendKind::LayerShell},
      {"mango", BackendKind::LayerShell},
  };
  for (const auto& entry : kTable)
    if (token == QLatin1String(entry.name)) return entry.kind;
  return std::nullopt;
}

// A kind already listed keeps its earlier place, so a later, weaker hint cannot change the order
// of preference. "ubuntu:GNOME" gives Gnome once.
void addOnce(std::vector<BackendKind>& list, BackendKind kind) {
  if (std::find(list.begin(), list.end(), kind) == list.end()) list.push_back(kind);
}

}  // namespace

QString kindName(BackendKind kind) {
  // Without a default label the compiler can warn when a new BackendKind has no name here.
  switch (kind) {
    case BackendKind::Gnome:
      return QStringLiteral("GNOME");
    case BackendKind::Budgie:
      return QStringLiteral("Budgie");
    case BackendKind::Cinnamon:
      return QStringLiteral("Cinnamon");
    case BackendKind::Mate:
      return QStringLiteral("MATE");
    case BackendKind::Xfce:
      return QStringLiteral("XFCE");
    case BackendKind::Plasma:
      return QStringLiteral("KDE Plasma");
    case BackendKind::Lxqt:
      return QStringLiteral("LXQt");
    case BackendKind::Lxde:
      return QStringLiteral("LXDE");
    case BackendKind::Sway:
      return QStringLiteral("sway");
    case BackendKind::Hyprland:
      return QStringLiteral("Hyprland");
    case BackendKind::X11Root:
      return QStringLiteral("X11 root window");
    case BackendKind::LayerShell:
      return QStringLiteral("our surface");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

QString compositorName(const QProcessEnvironment& env) {
  // The sockets are asked first, so they win over whatever XDG_CURRENT_DESKTOP says.
  if (!env.value(QStringLiteral("SWAYSOCK")).isEmpty()) return QStringLiteral("sway");
  if (!env.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty())
    return QStringLiteral("Hyprland");
  const QStringList desktops =
      env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& token : desktops) {
    const auto kind = kindForToken(token);
    // An unknown token leaves kind empty, which equals none of these values, so the loop goes on
    // to the next token.
    if (kind == BackendKind::Sway || kind == BackendKind::Hyprland) return kindName(*kind);
    if (kind == BackendKind::Plasma) return QStringLiteral("KWin");
    if (kind == BackendKind::LayerShell) return token.trimmed();
  }
  // No token named a compositor known here: the first one is given as the session spelled it, so
  // "GNOME" stays "GNOME".
  return desktops.isEmpty() ? QString() : desktops.front().trimmed();
}

std::vector<BackendKind> detectBackends(const QProcessEnvironment& env, WaylandWay way) {
  std::vector<BackendKind> list;
  const QStringList desktops =
      env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& token : desktops)
    if (const auto kind = kindForToken(token)) addOnce(list, *kind);
  // DESKTOP_SESSION counts only when no token above was known; it never adds to a list that has an
  // entry.
  if (list.empty())
    if (const auto kind = kindForToken(env.value(QStringLiteral("DESKTOP_SESSION"))))
      addOnce(list, *kind);

  if (!env.value(QStringLiteral("SWAYSOCK")).isEmpty()) addOnce(list, BackendKind::Sway);
  if (!env.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty())
    addOnce(list, BackendKind::Hyprland);

  // Our surface needs the compositor's socket; its place is by the user's choice.
  std::erase(list, BackendKind::LayerShell);
  // Any LayerShell a desktop name put in was just erased, so it comes back at most once, and not
  // at all without WAYLAND_DISPLAY, even for "niri".
  if (!env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
    // The first compositor with a wallpaper program, or the end of the list when there is none;
    // then both ways append.
    const auto helper = std::find_if(list.begin(), list.end(), [](BackendKind kind) {
      return kind == BackendKind::Sway || kind == BackendKind::Hyprland;
    });
    // With "sway" this gives LayerShell, Sway for OwnSurface and Sway, LayerShell for
    // DesktopProgram. With "GNOME" it is Gnome, LayerShell either way.
    list.insert(way == WaylandWay::OwnSurface ? helper : list.end(), BackendKind::LayerShell);
  }

  // Either sign is enough. DISPLAY cannot tell the two apart, as Xwayland sets it in Wayland
  // sessions too.
  const bool wayland = env.value(QStringLiteral("XDG_SESSION_TYPE"))
                               .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
                       !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
  if (!wayland && !env.value(QStringLiteral("DISPLAY")).isEmpty())
    addOnce(list, BackendKind::X11Root);
  // Empty when nothing in the environment was recognised.
  return list;
}

}  // namespace scenerist::desktop
