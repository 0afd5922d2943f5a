// The picture as each desktop's own program shows it. The desktop runs on a private Xvfb and
// session bus; the program sets the picture from its command line, as a user would, and the
// screen is read back and compared by regions: a few levels of tolerance cover the desktop's
// scaling filter, and nothing here looks at the keys the backend wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "desktop/Servers.h"
#include "engine/WallpaperEngine.h"
#include "session/Settings.h"
#include "imaging/Bitmap.h"
#include "imaging/BmpWriter.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist::e2e {
namespace {

namespace fs = std::filesystem;
using desktop::test::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Rgb {
  int r, g, b;
};
std::ostream& operator<<(std::ostream& out, Rgb c) {
  return out << '(' << c.r << ',' << c.g << ',' << c.b << ')';
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// A program of the test with its output in a log file; ended by its own pid.
class LoggedProcess {
 public:
  LoggedProcess() = default;
  LoggedProcess(const LoggedProcess&) = delete;
  LoggedProcess& operator=(const LoggedProcess&) = delete;
  ~LoggedProcess() { stop(); }

  bool start(const std::vector<std::string>& argv, const std::string& log) {
    log_ = log;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  // Waits for the end; the exit status, or -1 when it ran past the limit (and was ended).
  int wait(int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (pid_ > 0 && Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return -1;
  }

  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

// The screen as the X server holds it (the desktop's window included).
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // blue, green, red, pad

  // The mean of the 7x7 square around (x, y).
  Rgb mean(int x, int y) const {
    long r = 0, g = 0, b = 0, n = 0;
    for (int yy = std::max(0, y - 3); yy <= std::min(height - 1, y + 3); ++yy)
      for (int xx = std::max(0, x - 3); xx <= std::min(width - 1, x + 3); ++xx) {
        const uint8_t* p = &pixels[(size_t(yy) * width + xx) * 4];
        b += p[0], g += p[1], r += p[2], ++n;
      }
    if (n == 0) return {-1, -1, -1};
    return {int(r / n), int(g / n), int(b / n)};
  }

  bool savePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
      out.put(char(pixels[i + 2])).put(char(pixels[i + 1])).put(char(pixels[i]));
    return bool(out);
  }
};

// A binary PPM, as grim writes it.
Shot parsePpm(const std::string& data) {
  Shot shot;
  std::istringstream in(data);
  std::string magic;
  int maxValue = 0;
  in >> magic >> shot.width >> shot.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0) return {};
  const size_t count = size_t(shot.width) * size_t(shot.height);
  std::string rgb(count * 3, '\0');
  if (!in.read(rgb.data(), std::streamsize(rgb.size()))) return {};
  shot.pixels.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    shot.pixels[i * 4] = uint8_t(rgb[i * 3 + 2]);
    shot.pixels[i * 4 + 1] = uint8_t(rgb[i * 3 + 1]);
    shot.pixels[i * 4 + 2] = uint8_t(rgb[i * 3]);
  }
  return shot;
}

Shot screenshot(const std::string& display) {
  Shot shot;
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
      xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return shot;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
  const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(c.get(),
                          xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                        screen->width_in_pixels, screen->height_in_pixels, ~0u),
                          nullptr),
      &std::free);
  if (!image) return shot;
  const int length = xcb_get_image_data_length(image.get());
  if (length != screen->width_in_pixels * screen->height_in_pixels * 4) return shot;
  shot.width = screen->width_in_pixels;
  shot.height = screen->height_in_pixels;
  const uint8_t* data = xcb_get_image_data(image.get());
  shot.pixels.assign(data, data + length);
  return shot;
}

// Whether a mapped window covers the whole screen: the desktop's own window is up.
bool desktopWindowUp(const std::string& display) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
      xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
  const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), screen->root), nullptr), &std::free);
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), children[i]),
                                        nullptr),
        &std::free);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), children[i]), nullptr),
        &std::free);
    if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
        geometry->width >= kWidth && geometry->height >= kHeight)
      return true;
  }
  return false;
}

// What a window manager tells the desktops about workspaces: one, the first current. Without
// it xfdesktop never maps its window.
bool announceWorkspaces(const std::string& display) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
      xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
  const auto set = [&](const char* name, uint32_t value) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            c.get(), xcb_intern_atom(c.get(), 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    if (!atom) return false;
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(
            c.get(), xcb_change_property_checked(c.get(), XCB_PROP_MODE_REPLACE, screen->root,
                                                 atom->atom, XCB_ATOM_CARDINAL, 32, 1, &value)),
        &std::free);
    return !error;
  };
  return set("_NET_NUMBER_OF_DESKTOPS", 1) && set("_NET_CURRENT_DESKTOP", 0);
}

// One picture of four flat quarters (red, green / blue, yellow), so that each quarter's middle
// keeps its colour through any scaling filter.
void writeQuarters(const std::string& path, uint32_t w, uint32_t h) {
  imaging::Bitmap b(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb c = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kYellow);
      uint8_t* p = b.row(y) + x * 4;
      p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = 255;
    }
  imaging::writeBmp32(b, path);
}

// What the screen must show at a point: the mean around it within kTolerance of each part.
struct Probe {
  int x, y;
  Rgb want;
};
constexpr int kTolerance = 12;

bool near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
         std::abs(a.b - b.b) <= kTolerance;
}

// The quarters' middles of a picture of w x h drawn at (x, y) scaled by sx, sy.
std::vector<Probe> quarters(int x, int y, double w, double h) {
  return {{int(x + w / 4), int(y + h / 4), kRed},
          {int(x + 3 * w / 4), int(y + h / 4), kGreen},
          {int(x + w / 4), int(y + 3 * h / 4), kBlue},
          {int(x + 3 * w / 4), int(y + 3 * h / 4), kYellow}};
}

std::vector<Probe> operator+(std::vector<Probe> a, const std::vector<Probe>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

enum class Action { Show, Clear };

struct Case {
  const char* name;
  Action action;
  WallpaperStyle style;
  int originX, originY;
  bool wide;         // the 2:1 picture instead of the 4:3 one
  bool strangePath;  // a folder and file name with spaces and letters beyond ASCII
  Rgb color;         // the background colour stored for the case
  std::vector<Probe> probes;
  bool noColour = false;  // none stored: the desktop keeps its own
};

// The placements every desktop must show, on a 320x240 screen: a 64x48 picture (tiled, centred,
// at an origin) and a 64x32 one (stretched, fitted into bars of the colour).
std::vector<Case> standardCases() {
  using enum WallpaperStyle;
  const Rgb orange{192, 128, 64}, teal{32, 128, 128}, plum{128, 48, 96};
  std::vector<Case> cases;
  cases.push_back({"tile", Action::Show, Tile, 0, 0, false, false, orange,
                   quarters(0, 0, 64, 48) + quarters(64, 48, 64, 48) + quarters(192, 144, 64, 48) +
                       quarters(256, 192, 64, 48)});
  cases.push_back({"centre on the colour", Action::Show, Center, 0, 0, false, false, orange,
                   quarters(128, 96, 64, 48) + std::vector<Probe>{{20, 20, orange},
                                                                  {300, 220, orange},
                                                                  {100, 120, orange},
                                                                  {160, 80, orange},
                                                                  {220, 160, orange}}});
  cases.push_back({"centre, another colour", Action::Show, Center, 0, 0, false, false, teal,
                   quarters(128, 96, 64, 48) +
                       std::vector<Probe>{{20, 20, teal}, {300, 220, teal}, {100, 120, teal}}});
  cases.push_back({"stretched to the screen", Action::Show, Fit, 0, 0, true, false, orange,
                   quarters(0, 0, kWidth, kHeight) +
                       std::vector<Probe>{{6, 6, kRed}, {kWidth - 6, kHeight - 6, kYellow}}});
  cases.push_back(
      {"fitted between bars", Action::Show, AutoFit, 0, 0, true, false, orange,
       quarters(0, 40, 320, 160) + std::vector<Probe>{{160, 18, orange}, {160, 222, orange}}});
  cases.push_back({"at an origin", Action::Show, Position, 200, 150, false, false, plum,
                   quarters(200, 150, 64, 48) + std::vector<Probe>{{100, 100, plum},
                                                                   {160, 120, plum},
                                                                   {290, 225, plum},
                                                                   {190, 170, plum}}});
  cases.push_back({"tiled around an origin", Action::Show, PositionTile, 200, 150, false, false,
                   plum,
                   quarters(200, 150, 64, 48) + quarters(136, 102, 64, 48) +
                       quarters(8, 6, 64, 48) + quarters(264, 198, 64, 48)});
  cases.push_back(
      {"centred from a path with spaces and accents", Action::Show, Center, 0, 0, false, true, teal,
       quarters(128, 96, 64, 48) + std::vector<Probe>{{20, 20, teal}, {300, 220, teal}}});
  cases.push_back({"cleared to the colour",
                   Action::Clear,
                   Tile,
                   0,
                   0,
                   false,
                   false,
                   plum,
                   {{20, 20, plum}, {160, 120, plum}, {300, 220, plum}, {60, 200, plum}}});
  return cases;
}

// A desktop session of one test: its own Xvfb, bus and folders, the desktop program in it.
class DesktopsTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = test::testHome();
    xvfb_ = desktop::test::startXvfb(kWidth, kHeight);
    bus_ = desktop::test::startSessionBus();
    setenv("DISPLAY", xvfb_.display.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("GSETTINGS_BACKEND", "dconf", 1);
    // Services the desktops would start on the bus and that would outlive it.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
    setenv("GIO_USE_VFS", "local", 1);
    ASSERT_TRUE(announceWorkspaces(xvfb_.display));
    pictures_ = test::makeTempDir("pictures");
    strange_ = pictures_ + "/Fonds d’écran für Mäuse";
    fs::create_directories(strange_);
  }

  void TearDown() override {
    if (HasFailure() && desktop_) std::cerr << "desktop log:\n" << desktop_->log() << '\n';
    desktop_.reset();
    unsetenv("DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  // Runs a command of the desktop's own (a settings tool) to its end.
  int run(const std::vector<std::string>& argv) {
    LoggedProcess p;
    if (!p.start(argv, root_ + "/tools.log")) return -1;
    return p.wait(20);
  }

  // Starts the desktop program and waits until ready() (by default: its full-screen window is
  // up).
  void startDesktop(const std::string& currentDesktop, const std::vector<std::string>& argv,
                    std::function<bool()> ready = {}) {
    setenv("XDG_CURRENT_DESKTOP", currentDesktop.c_str(), 1);
    if (!ready) ready = [this] { return desktopWindowUp(xvfb_.display); };
    desktop_ = std::make_unique<LoggedProcess>();
    ASSERT_TRUE(desktop_->start(argv, root_ + "/desktop.log")) << "cannot start " << argv[0];
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!ready()) {
      ASSERT_TRUE(desktop_->running()) << argv[0] << " ended at start";
      ASSERT_LT(Clock::now(), end) << argv[0] << " did not come up";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // The list holds another picture and the case's one after it; --next moves to the latter.
  void prepareStore(const Case& c, const std::string& picture) {
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::remove((RegistryStore::defaultPath() + QLatin1String(suffix)).toStdString());
    RegistryStore store(RegistryStore::defaultPath());
    if (byDesktopProgram_) {
      Settings settings;
      settings.wallpaperByDesktopProgram = true;
      saveConfig(settings, store);
    }
    if (!c.noColour) {
      RegistryKey reg(store);
      ASSERT_TRUE(reg.openKey(QStringLiteral("\\Control Panel\\Colors"), true));
      reg.writeString(QStringLiteral("Background"),
                      QStringLiteral("%1 %2 %3").arg(c.color.r).arg(c.color.g).arg(c.color.b));
    }
    WallpaperEngine engine(store);
    engine.add(QString::fromStdString(pictures_ + "/before.bmp"), WallpaperStyle::Center, 0, 0);
    engine.add(QString::fromStdString(picture), c.style, uint32_t(c.originX), uint32_t(c.originY));
    engine.currentWallpaper = QString::fromStdString(pictures_ + "/before.bmp");
    engine.saveAndClose();
  }

  // Each case through the program's command line, then the screen until it shows the case
  // (a desktop draws a moment after the change).
  // topBar: the height of a panel the desktop draws over the picture; points under it are
  // left out.
  void runCases(const std::vector<Case>& cases, int topBar = 0) {
    writeQuarters(pictures_ + "/before.bmp", 32, 32);
    int number = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ++number;
      // A file name of its own per case: no desktop may show an older picture of that name.
      const std::string picture = (c.strangePath ? strange_ : pictures_) + "/Bild " +
                                  std::to_string(number) + (c.strangePath ? " – ü.bmp" : ".bmp");
      writeQuarters(picture, 64, c.wide ? 32 : 48);
      prepareStore(c, picture);
      LoggedProcess program;
      const std::string log = root_ + "/scenerist-" + std::to_string(number) + ".log";
      ASSERT_TRUE(program.start(
          {SCENERIST_PROGRAM, c.action == Action::Clear ? "--clear" : "--next"}, log));
      const int status = program.wait(60);
      EXPECT_EQ(status, 0) << program.log();
      if (status != 0) continue;

      Shot shot;
      std::string wrong;
      const auto end = Clock::now() + std::chrono::seconds(15);
      do {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        shot = shoot_ ? shoot_() : screenshot(xvfb_.display);
        wrong.clear();
        if (shot.width != kWidth) {
          wrong = "no screenshot";
          continue;
        }
        for (const Probe& p : c.probes) {
          if (p.y < topBar) continue;
          const Rgb seen = shot.mean(p.x, p.y);
          if (!near(seen, p.want)) {
            std::ostringstream text;
            text << " at " << p.x << ',' << p.y << " " << seen << " instead of " << p.want;
            wrong += text.str();
          }
        }
      } while (!wrong.empty() && Clock::now() < end);
      if (!wrong.empty()) {
        const std::string file = root_ + "/failed-" + std::to_string(number) + ".ppm";
        shot.savePpm(file);
        ADD_FAILURE() << c.name << ":" << wrong << " (the screen is " << file
                      << ", kept with SCENERIST_KEEP_TEST_HOME=1)";
      }
    }
    ASSERT_TRUE(desktop_->running()) << "the desktop program ended";
  }

  std::string root_, pictures_, strange_;
  desktop::test::Xvfb xvfb_;
  desktop::test::SessionBus bus_;
  std::unique_ptr<LoggedProcess> desktop_;
  std::function<Shot()> shoot_;  // the screen of a desktop that is not on the X server
  bool byDesktopProgram_ = false;  // the stored choice of the compositor's wallpaper program
};

TEST_F(DesktopsTest, Xfce) {
  // No icons over the picture; the desktop's settings server starts on the bus by itself.
  ASSERT_EQ(run({"xfconf-query", "-c", "xfce4-desktop", "-p", "/desktop-icons/style", "-n", "-t",
                 "int", "-s", "0"}),
            0);
  startDesktop("XFCE", {"xfdesktop", "--disable-wm-check"});
  runCases(standardCases());
}

TEST_F(DesktopsTest, Lxde) {
  startDesktop("LXDE", {"pcmanfm", "--desktop", "--profile=LXDE"});
  runCases(standardCases());
}

TEST_F(DesktopsTest, Mate) {
  for (const char* key : {"computer-icon-visible", "home-icon-visible", "trash-icon-visible",
                          "volumes-visible", "network-icon-visible"})
    run({"gsettings", "set", "org.mate.caja.desktop", key, "false"});
  startDesktop("MATE", {"caja", "--force-desktop", "--no-default-window"});
  runCases(standardCases());
}

// The shell draws the background itself, as the compositing manager of the display. Without a
// system bus it ends at start (its login manager cannot be reached): the session bus stands in.
TEST_F(DesktopsTest, Gnome) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address.c_str(), 1);
  // A banner would cover the picture until a person moves the pointer.
  run({"gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false"});
  startDesktop("GNOME", {"gnome-shell", "--x11", "--replace"},
               [this] { return desktop_->log().find("GNOME Shell started") != std::string::npos; });
  // It opens in the overview: Escape shows the plain desktop.
  ASSERT_EQ(run({"xdotool", "key", "Escape"}), 0);
  runCases(standardCases(), 36);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(DesktopsTest, Lxqt) {
  // Its own colour, which a clear without ours must show.
  fs::create_directories(root_ + "/.config/pcmanfm-qt/default");
  std::ofstream(root_ + "/.config/pcmanfm-qt/default/settings.conf")
      << "[Desktop]\nBgColor=#4080c0\n";
  startDesktop("LXQt", {"pcmanfm-qt", "--desktop"});
  std::vector<Case> cases = standardCases();
  const Rgb own{0x40, 0x80, 0xc0};
  cases.push_back({"cleared to its own colour",
                   Action::Clear,
                   WallpaperStyle::Tile,
                   0,
                   0,
                   false,
                   false,
                   own,
                   {{20, 20, own}, {160, 120, own}, {300, 220, own}},
                   true});
  runCases(cases);
}

// sway refuses to run as root: it runs as nobody, whom the test's folders let in. The program
// reaches it as a Wayland client and by its IPC socket, as in a sway session.
TEST_F(DesktopsTest, Sway) {
  constexpr uid_t kNobody = 65534;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.is_directory() && entry.path().filename() != "runtime")
      fs::permissions(entry.path(), fs::perms(0755));
  fs::permissions(root_, fs::perms(0755));
  const std::string runtime = root_ + "/sway-runtime", home = root_ + "/sway-home";
  fs::create_directories(runtime);
  fs::create_directories(home);
  fs::permissions(runtime, fs::perms(0700));
  ASSERT_EQ(chown(runtime.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
  std::ofstream(root_ + "/sway.cfg")
      << "output HEADLESS-1 resolution " << kWidth << "x" << kHeight << "\n";
  const auto asNobody = [&](std::vector<std::string> tail) {
    std::vector<std::string> argv{"setpriv",
                                  "--reuid=65534",
                                  "--regid=65534",
                                  "--clear-groups",
                                  "env",
                                  "-i",
                                  "PATH=/usr/bin:/bin",
                                  "HOME=" + home,
                                  "XDG_RUNTIME_DIR=" + runtime};
    argv.insert(argv.end(), tail.begin(), tail.end());
    return argv;
  };
  std::string socket;
  startDesktop("sway",
               asNobody({"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "sway", "-c",
                         root_ + "/sway.cfg"}),
               [&] {
                 std::error_code error;
                 for (const auto& entry : fs::directory_iterator(runtime, error))
                   if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
                     socket = entry.path();
                 return !socket.empty() && fs::exists(runtime + "/wayland-1");
               });
  ASSERT_FALSE(socket.empty());
  setenv("SWAYSOCK", socket.c_str(), 1);
  setenv("WAYLAND_DISPLAY", (runtime + "/wayland-1").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "wayland", 1);
  unsetenv("DISPLAY");
  shoot_ = [&] {
    return parsePpm(desktop::test::runAndRead(
        asNobody({"WAYLAND_DISPLAY=wayland-1", "grim", "-t", "ppm", "-"})));
  };
  // Our own surface: the command finds no program running and starts it, hidden, to show the
  // picture; --status tells so, and the picture goes when the program ends.
  const Case first = standardCases().front();
  runCases({first});
  {
    LoggedProcess status;
    ASSERT_TRUE(status.start({SCENERIST_PROGRAM, "--status"}, root_ + "/status.log"));
    EXPECT_EQ(status.wait(20), 0);
    EXPECT_NE(status.log().find("Shown by: our surface on sway"), std::string::npos)
        << status.log();
    LoggedProcess quit;
    ASSERT_TRUE(quit.start({SCENERIST_PROGRAM, "--quit"}, root_ + "/quit.log"));
    EXPECT_EQ(quit.wait(20), 0) << quit.log();
    const Probe probe = first.probes.front();
    auto shown = [&] { return near(shoot_().mean(probe.x, probe.y), probe.want); };
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (shown() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(shown()) << "our surface outlived the program";
  }

  // sway's own wallpaper program, as a user who keeps it chooses.
  byDesktopProgram_ = true;
  runCases(standardCases());
  desktop_->stop();
  // swaybg is not sway's child: ours is found by its runtime folder.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmd(entry.path() / "cmdline");
    std::string argv0;
    std::getline(cmd, argv0, '\0');
    if (argv0.find("swaybg") == std::string::npos) continue;
    std::ifstream env(entry.path() / "environ");
    const std::string all((std::istreambuf_iterator<char>(env)), {});
    if (all.find("XDG_RUNTIME_DIR=" + runtime) != std::string::npos) kill(std::stoi(pid), SIGKILL);
  }
  unsetenv("SWAYSOCK");
  unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace scenerist::e2e
