// Choosing backends from the session's environment, and falling back between them.
#include <gtest/gtest.h>

#include <vector>

#include "desktop/BackendRegistry.h"
#include "desktop/Detect.h"

namespace scenerist::desktop {
namespace {

using K = BackendKind;

// One session as input and the backends it must give. The vectors are compared whole, so the order
// of expected counts as much as its members. CompositorNames reuses the type for its variables
// alone and leaves expected empty.
struct DetectCase {
  std::vector<std::pair<const char*, const char*>> env;
  std::vector<BackendKind> expected;
};

// Starts from an empty environment and not the system's, so the DISPLAY or desktop of the machine
// that runs the tests cannot change a result.
QProcessEnvironment env(const DetectCase& c) {
  QProcessEnvironment env;
  for (const auto& [name, value] : c.env) env.insert(name, value);
  return env;
}

// Each row is a whole session, and the rows together pin the rules. "Budgie:GNOME" with DISPLAY
// gives Budgie, Gnome, X11Root: the colon-separated names in their order, the X root after them.
// GNOME with XDG_SESSION_TYPE "wayland" drops X11Root although DISPLAY is set, and so does KDE
// with WAYLAND_DISPLAY. ":gnome::GNOME:" gives Gnome once: empty parts are skipped, case is
// ignored and a repeated kind is not added again.
TEST(DetectTest, TableOfSessions) {
  const DetectCase cases[] = {
      {{}, {}},
      {{{"DISPLAY", ":0"}}, {K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}},
       {K::Gnome}},
      {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":1"}},
       {K::Gnome, K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}, {"DISPLAY", ":0"}},
       {K::Budgie, K::Gnome, K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}, {"DISPLAY", ":0"}}, {K::Cinnamon, K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", "MATE"}}, {K::Mate}},
      {{{"XDG_CURRENT_DESKTOP", "XFCE"}, {"DISPLAY", ":0"}}, {K::Xfce, K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", "KDE"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       {K::Plasma, K::LayerShell}},
      {{{"XDG_CURRENT_DESKTOP", "LXQt"}, {"DISPLAY", ":0"}}, {K::Lxqt, K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", "LXDE"}, {"DISPLAY", ":0"}}, {K::Lxde, K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", "Pantheon"}}, {K::Gnome}},
      {{{"XDG_CURRENT_DESKTOP", "Unity:Unity7:ubuntu"}}, {K::Gnome}},
      // A compositor named by its socket only.
      {{{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}, {"XDG_SESSION_TYPE", "wayland"}}, {K::Sway}},
      {{{"XDG_CURRENT_DESKTOP", "sway"}, {"SWAYSOCK", "/s"}, {"WAYLAND_DISPLAY", "wayland-1"}},
       {K::LayerShell, K::Sway}},
      // Our surface before the wallpaper programs; compositors without a program have it alone.
      {{{"XDG_CURRENT_DESKTOP", "Hyprland"},
        {"HYPRLAND_INSTANCE_SIGNATURE", "abc"},
        {"WAYLAND_DISPLAY", "wayland-1"}},
       {K::LayerShell, K::Hyprland}},
      {{{"XDG_CURRENT_DESKTOP", "wayfire"}, {"WAYLAND_DISPLAY", "wayland-1"}}, {K::LayerShell}},
      {{{"XDG_CURRENT_DESKTOP", "niri"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}},
       {K::LayerShell}},
      {{{"XDG_CURRENT_DESKTOP", "labwc:wlroots"}, {"WAYLAND_DISPLAY", "/run/w"}}, {K::LayerShell}},
      {{{"XDG_CURRENT_DESKTOP", "COSMIC"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {K::LayerShell}},
      {{{"XDG_CURRENT_DESKTOP", "river"}}, {}},  // no socket to reach it by
      {{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       {K::Gnome, K::LayerShell}},
      {{{"XDG_CURRENT_DESKTOP", "Hyprland"}, {"HYPRLAND_INSTANCE_SIGNATURE", "abc"}},
       {K::Hyprland}},
      // DESKTOP_SESSION only when the current desktop names nothing known.
      {{{"DESKTOP_SESSION", "plasma"}, {"DISPLAY", ":0"}}, {K::Plasma, K::X11Root}},
      {{{"DESKTOP_SESSION", "/usr/share/xsessions/xfce"}}, {K::Xfce}},
      {{{"XDG_CURRENT_DESKTOP", "MATE"}, {"DESKTOP_SESSION", "gnome"}}, {K::Mate}},
      {{{"XDG_CURRENT_DESKTOP", "Unknown"}, {"DESKTOP_SESSION", "mate"}, {"DISPLAY", ":0"}},
       {K::Mate, K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", "i3"}, {"DISPLAY", ":0"}}, {K::X11Root}},
      {{{"XDG_CURRENT_DESKTOP", ":gnome::GNOME:"}}, {K::Gnome}},
  };
  for (const DetectCase& c : cases) {
    QStringList names;
    // The row's variables go into the failure message, since the loop does not otherwise tell
    // which session failed.
    for (const auto& [name, value] : c.env) names << QStringLiteral("%1=%2").arg(name, value);
    EXPECT_EQ(detectBackends(env(c)), c.expected) << names.join(QLatin1Char(' ')).toStdString();
  }
}

// A user who runs a wallpaper program keeps it: our surface only where there is none.
TEST(DetectTest, TheDesktopsProgramFirstWhenChosen) {
  // The sway row has the same variables as one in TableOfSessions, where the default order is
  // LayerShell, Sway; here it turns round. KDE gives the same list both ways, and wayfire has no
  // program to put first, so LayerShell stays alone.
  const DetectCase cases[] = {
      {{{"XDG_CURRENT_DESKTOP", "sway"}, {"SWAYSOCK", "/s"}, {"WAYLAND_DISPLAY", "wayland-1"}},
       {K::Sway, K::LayerShell}},
      {{{"XDG_CURRENT_DESKTOP", "KDE"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       {K::Plasma, K::LayerShell}},
      {{{"XDG_CURRENT_DESKTOP", "wayfire"}, {"WAYLAND_DISPLAY", "wayland-1"}}, {K::LayerShell}},
  };
  for (const DetectCase& c : cases)
    EXPECT_EQ(detectBackends(env(c), WaylandWay::DesktopProgram), c.expected);
}

// A compositor's own variable beats the desktop's name: SWAYSOCK gives "sway" even beside
// "wlroots". Without one the name comes from XDG_CURRENT_DESKTOP: "labwc:wlroots" gives its first
// part, KDE becomes KWin, and Weston passes through as written. An empty environment gives an
// empty name.
TEST(DetectTest, CompositorNames) {
  const std::pair<DetectCase, const char*> cases[] = {
      {{{{"SWAYSOCK", "/s"}, {"XDG_CURRENT_DESKTOP", "wlroots"}}, {}}, "sway"},
      {{{{"HYPRLAND_INSTANCE_SIGNATURE", "abc"}}, {}}, "Hyprland"},
      {{{{"XDG_CURRENT_DESKTOP", "labwc:wlroots"}}, {}}, "labwc"},
      {{{{"XDG_CURRENT_DESKTOP", "KDE"}}, {}}, "KWin"},
      {{{{"XDG_CURRENT_DESKTOP", "Weston"}}, {}}, "Weston"},
      {{{}, {}}, ""},
  };
  for (const auto& [c, name] : cases) EXPECT_EQ(compositorName(env(c)), QString::fromUtf8(name));
}

// A backend that records what it was asked and answers as told.
class FakeBackend : public DesktopBackend {
 public:
  // The log is borrowed and shared by the fakes of one chain, so a single list shows the order of
  // calls across backends. It must outlive them.
  FakeBackend(QString name, bool available, bool works, std::vector<QString>* log)
      : works_(works), name_(std::move(name)), available_(available), log_(log) {}
  QString name() const override { return name_; }
  // Not logged, so a backend that is passed over as unavailable leaves no trace in the log.
  bool available() override { return available_; }
  bool showWallpaper(const WallpaperRequest&) override { return Record("show"); }
  bool clearWallpaper(std::optional<uint32_t>) override { return Record("clear"); }
  bool setBackgroundColor(uint32_t) override { return Record("color"); }
  std::optional<uint32_t> ownColor() override { return own_; }
  // Public so that a test can turn success into failure after the chain has taken ownership.
  bool works_;
  // Empty until a test sets it, which stands for a desktop whose colour cannot be read.
  std::optional<uint32_t> own_;

 private:
  // Logs before it answers, so a failed attempt shows up as well as a successful one.
  bool Record(const char* what) {
    log_->push_back(name_ + QLatin1Char(':') + QLatin1String(what));
    return works_;
  }
  QString name_;
  bool available_;
  std::vector<QString>* log_;
};

TEST(BackendChainTest, FallsBackAndRemembersTheOneThatWorked) {
  std::vector<QString> log;
  std::vector<std::unique_ptr<DesktopBackend>> list;
  list.push_back(std::make_unique<FakeBackend>("a", true, false, &log));
  list.push_back(std::make_unique<FakeBackend>("b", false, true, &log));
  list.push_back(std::make_unique<FakeBackend>("c", true, true, &log));
  // Taken before the move: moving the vector hands over the unique_ptrs but leaves the objects
  // where they are, so these pointers stay good for changing the fakes while the chain holds them.
  auto* a = static_cast<FakeBackend*>(list[0].get());
  auto* c = static_cast<FakeBackend*>(list[2].get());
  BackendChain chain(std::move(list));

  // a is available but fails, b is unavailable and is never asked to show, c succeeds and is
  // remembered.
  EXPECT_TRUE(chain.showWallpaper({}));
  EXPECT_EQ(chain.name(), "c");
  // Goes straight to c: the log below has no second attempt on a.
  EXPECT_TRUE(chain.clearWallpaper(0));
  EXPECT_EQ(log, (std::vector<QString>{"a:show", "c:show", "c:clear"}));

  // c fails now: the others are tried in their order.
  log.clear();
  a->works_ = true;
  c->works_ = false;
  EXPECT_TRUE(chain.setBackgroundColor(0));
  // The remembered c is asked first and fails, then the list is walked from its start. a works now
  // and takes c's place, as the name shows.
  EXPECT_EQ(log, (std::vector<QString>{"c:color", "a:color"}));
  EXPECT_EQ(chain.name(), "a");

  // The desktop's own colour: from the first available backend that can read one.
  EXPECT_EQ(chain.ownColor(), std::nullopt);
  // a was the last to work but has no colour to give, so the question passes on to c.
  c->own_ = 0x00102030;
  EXPECT_EQ(chain.ownColor(), 0x00102030u);
  a->own_ = 0x00405060;
  // Once both have a colour, a answers, being earlier in the list.
  EXPECT_EQ(chain.ownColor(), 0x00405060u);
  EXPECT_EQ(chain.name(), "a");
}

TEST(BackendChainTest, NothingWorksNothingTaken) {
  std::vector<QString> log;
  std::vector<std::unique_ptr<DesktopBackend>> list;
  list.push_back(std::make_unique<FakeBackend>("a", true, false, &log));
  BackendChain chain(std::move(list));
  EXPECT_FALSE(chain.showWallpaper({}));
  // FakeBackend overrides no icon method, so there is no switch to offer and hiding reports
  // failure.
  EXPECT_FALSE(chain.hasIconSwitch());
  EXPECT_FALSE(chain.hideIcons());
  // Detection can return an empty list, as it does for a session without variables, so a chain of
  // none must answer false and not reach for a first backend.
  EXPECT_FALSE(BackendChain({}).showWallpaper({}));
}

// makeBackend must still return an object here, as its result is used without a null check; the
// missing bus shows only in available().
TEST(BackendChainTest, SettingsDesktopsNeedASessionBus) {
  // No bus in the test environment: dconf would drop every write without a word.
  for (BackendKind kind : {BackendKind::Gnome, BackendKind::Cinnamon, BackendKind::Mate})
    EXPECT_FALSE(makeBackend(kind, {})->available()) << kindName(kind).toStdString();
}

}  // namespace
}  // namespace scenerist::desktop
