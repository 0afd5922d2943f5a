// A real headless sway: the backend's command reaches swaybg and grim sees the pixels.
// sway refuses to run as root, so it runs as nobody, in a folder that user may read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Servers.h"
#include "desktop/BackendRegistry.h"
#include "desktop/Placement.h"
#include "imaging/BmpWriter.h"

namespace scenerist::desktop {
namespace {

namespace fs = std::filesystem;
using enum WallpaperStyle;
using test::ChildProcess;
using test::runAndRead;

constexpr uid_t kNobody = 65534;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A binary PPM (as grim writes it) to rows of RGB.
struct Shot {
  int width = 0, height = 0;
  std::string pixels;
  Rgb at(int x, int y) const {
    const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + (y * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

Shot parsePpm(const std::string& data) {
  Shot shot;
  int maxValue = 0;
  size_t pos = 0;
  auto field = [&]() {
    while (pos < data.size() &&
           (std::isspace(static_cast<unsigned char>(data[pos])) || data[pos] == '#')) {
      if (data[pos] == '#') pos = data.find('\n', pos);
      if (pos == std::string::npos) return 0;
      ++pos;
    }
    int v = 0;
    while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
      v = v * 10 + (data[pos++] - '0');
    return v;
  };
  if (data.rfind("P6", 0) != 0) return shot;
  pos = 2;
  shot.width = field();
  shot.height = field();
  maxValue = field();
  ++pos;
  if (maxValue != 255 || data.size() < pos + size_t(shot.width) * shot.height * 3) return {};
  shot.pixels = data.substr(pos, size_t(shot.width) * shot.height * 3);
  return shot;
}

class SwayTest : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/sway", X_OK) != 0 || access("/usr/bin/grim", X_OK) != 0 ||
        (usesSwaybg() && access("/usr/bin/swaybg", X_OK) != 0))
      GTEST_SKIP() << "sway, swaybg or grim is not installed";
    char tmpl[] = "/tmp/scenerist-sway-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    chmod(root_.c_str(), 0755);
    runtime_ = root_ + "/run";
    fs::create_directories(runtime_);
    fs::create_directories(root_ + "/home");
    chmod(runtime_.c_str(), 0700);
    ASSERT_EQ(chown(runtime_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown((root_ + "/home").c_str(), kNobody, kNobody), 0);
    std::ofstream(root_ + "/config")
        << "output HEADLESS-1 resolution " << kWidth << "x" << kHeight << " position 0 0\n"
        << "output HEADLESS-2 resolution " << kWidth << "x" << kHeight << " position " << kWidth
        << " 0\n"
        << "output HEADLESS-3 resolution " << kWidth << "x" << kHeight << " position "
        << 2 * kWidth << " 0\n";
    startSway();
  }

  virtual bool usesSwaybg() const { return true; }
  virtual int outputCount() const { return 2; }

  void startSway() {
    for (const auto& entry : fs::directory_iterator(runtime_))
      if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) fs::remove(entry.path());
    socket_.clear();
    sway_ = ChildProcess::start(asNobody(
        {"WLR_BACKENDS=headless", "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputCount()),
         "WLR_LIBINPUT_NO_DEVICES=1", "/usr/bin/sway", "-c", root_ + "/config"}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (socket_.empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(runtime_, error))
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) socket_ = entry.path();
    }
    ASSERT_FALSE(socket_.empty()) << "sway did not start";
  }

  // sway's own command line, as the user nobody.
  void swaymsg(const std::string& command) const {
    runAndRead(asNobody({"SWAYSOCK=" + socket_, "/usr/bin/swaymsg", command}));
  }

  void TearDown() override {
    sway_.stop();
    stopSwaybg();
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }

  std::vector<std::string> asNobody(std::vector<std::string> tail) const {
    std::vector<std::string> argv{"/usr/bin/setpriv",
                                  "--reuid=65534",
                                  "--regid=65534",
                                  "--clear-groups",
                                  "/usr/bin/env",
                                  "-i",
                                  "PATH=/usr/bin:/bin",
                                  "HOME=" + root_ + "/home",
                                  "XDG_RUNTIME_DIR=" + runtime_};
    argv.insert(argv.end(), tail.begin(), tail.end());
    return argv;
  }

  // swaybg is not sway's child: find ours by its runtime folder.
  void stopSwaybg() const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream cmd(entry.path() / "cmdline");
      std::string argv0;
      std::getline(cmd, argv0, '\0');
      if (argv0.find("swaybg") == std::string::npos) continue;
      std::ifstream env(entry.path() / "environ");
      const std::string all((std::istreambuf_iterator<char>(env)), {});
      if (all.find("XDG_RUNTIME_DIR=" + runtime_) != std::string::npos)
        kill(std::stoi(name), SIGKILL);
    }
  }

  // One output's pixels now; empty when grim cannot read it.
  Shot grab(const std::string& output) const {
    return parsePpm(runAndRead(asNobody(
        {"WAYLAND_DISPLAY=wayland-1", "/usr/bin/grim", "-o", output, "-t", "ppm", "-"})));
  }

  // Screenshots of one output until the probe pixel shows want (swaybg draws a moment after
  // the command). Our surface's events are handled meanwhile.
  Shot waitFor(int x, int y, Rgb want, const std::string& output = "HEADLESS-1") const {
    Shot shot;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      shot = grab(output);
      if (shot.width == kWidth && shot.height == kHeight && shot.at(x, y) == want) break;
      for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
      }
    }
    return shot;
  }

  // A wallpaper file under a folder whose name needs every kind of escaping sway knows; red
  // unless another colour (blue, green, red) is given.
  QString writeImage(int w, int h, const char* name = "Scenerist Wallpaper.bmp",
                     Rgb bgr = {0, 0, 255}) const {
    const std::string dir = root_ + "/it's $HOME (1); {a} \"b\" \\c";
    fs::create_directories(dir);
    chmod(dir.c_str(), 0755);
    imaging::Bitmap b(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    b.fillShape(bgr.r, bgr.g, bgr.b, 255);
    const std::string file = dir + "/" + name;
    imaging::writeBmp32(b, file);
    chmod(file.c_str(), 0644);
    return QString::fromStdString(file);
  }

  std::string root_, runtime_, socket_;
  ChildProcess sway_;
};

TEST_F(SwayTest, CentredAndComposedPicturesReachTheScreen) {
  QProcessEnvironment env;
  env.insert("SWAYSOCK", QString::fromStdString(socket_));
  auto sway = makeBackend(BackendKind::Sway, env);
  ASSERT_TRUE(sway->available());
  const QString file = writeImage(40, 30);
  const Rgb red{255, 0, 0}, blue{0, 0, 255};

  ASSERT_TRUE(sway->showWallpaper({file, Center, 0, 0, 0x00FF0000, kWidth, kHeight, {}}));
  Shot shot = waitFor(kWidth / 2, kHeight / 2, red);
  ASSERT_EQ(shot.width, kWidth) << "grim gave no picture";
  EXPECT_EQ(shot.at(kWidth / 2, kHeight / 2), red);
  EXPECT_EQ(shot.at(2, 2), blue);
  EXPECT_EQ(shot.at(kWidth / 2 - 21, kHeight / 2), blue);

  // An origin has no sway mode: the backend composes the screen picture itself.
  ASSERT_TRUE(sway->showWallpaper({file, Position, 100, 70, 0x00FF0000, kWidth, kHeight, {}}));
  shot = waitFor(2, kHeight / 2 - 20, blue);
  ASSERT_EQ(shot.width, kWidth);
  EXPECT_EQ(shot.at(105, 75), red);
  EXPECT_EQ(shot.at(139, 99), red);
  EXPECT_EQ(shot.at(141, 75), blue);
  EXPECT_EQ(shot.at(95, 75), blue);
  EXPECT_EQ(shot.at(kWidth / 2, kHeight / 2), blue);

  ASSERT_TRUE(sway->clearWallpaper(0x0000FF00));
  shot = waitFor(105, 75, Rgb{0, 255, 0});
  EXPECT_EQ(shot.at(105, 75), (Rgb{0, 255, 0}));

  // No colour of ours: sway takes the picture alone, and a composed one is framed in black, as
  // sway's own colour cannot be read.
  ASSERT_TRUE(sway->showWallpaper({file, Center, 0, 0, std::nullopt, kWidth, kHeight, {}}));
  shot = waitFor(kWidth / 2, kHeight / 2, red);
  EXPECT_EQ(shot.at(kWidth / 2, kHeight / 2), red);
  EXPECT_NE(shot.at(2, 2), (Rgb{0, 255, 0}));
  ASSERT_TRUE(sway->showWallpaper({file, Position, 100, 70, std::nullopt, kWidth, kHeight, {}}));
  const Rgb black{0, 0, 0};
  shot = waitFor(kWidth / 2, kHeight / 2, black);
  EXPECT_EQ(shot.at(kWidth / 2, kHeight / 2), black);
  EXPECT_EQ(shot.at(105, 75), red);
}

// A picture per monitor: each output its own, in one message; the rest of each takes the colour.
TEST_F(SwayTest, EachOutputShowsItsOwnPicture) {
  QProcessEnvironment env;
  env.insert("SWAYSOCK", QString::fromStdString(socket_));
  auto sway = makeBackend(BackendKind::Sway, env);
  ASSERT_TRUE(sway->available());
  const QString red = writeImage(40, 30);
  const QString blue = writeImage(30, 40, "Scenerist Wallpaper 2.bmp", Rgb{255, 0, 0});
  ASSERT_TRUE(sway->showMonitorWallpapers(
      {{0, 0, kWidth, kHeight, "HEADLESS-1", red, Center, 0, 0, nullptr},
       {kWidth, 0, kWidth, kHeight, "HEADLESS-2", blue, Center, 0, 0, nullptr}},
      0x0000FF00));
  const Rgb green{0, 255, 0};
  Shot one = waitFor(kWidth / 2, kHeight / 2, Rgb{255, 0, 0}, "HEADLESS-1");
  Shot two = waitFor(kWidth / 2, kHeight / 2, Rgb{0, 0, 255}, "HEADLESS-2");
  ASSERT_EQ(one.width, kWidth) << "grim gave no picture";
  ASSERT_EQ(two.width, kWidth);
  EXPECT_EQ(one.at(kWidth / 2, kHeight / 2), (Rgb{255, 0, 0}));
  EXPECT_EQ(two.at(kWidth / 2, kHeight / 2), (Rgb{0, 0, 255}));
  EXPECT_EQ(one.at(2, 2), green);
  EXPECT_EQ(two.at(kWidth / 2 - 10, kHeight / 2 - 25), green);  // beyond the portrait one
  EXPECT_EQ(sway->checkLastChange(), QString());

  // sway answers success for an output it does not have: the read-back of its outputs does not.
  ASSERT_TRUE(sway->showMonitorWallpapers(
      {{0, 0, kWidth, kHeight, "HEADLESS-1", red, Center, 0, 0, nullptr},
       {kWidth, 0, kWidth, kHeight, "HEADLESS-9", blue, Center, 0, 0, nullptr}},
      0x0000FF00));
  const QString failure = sway->checkLastChange();
  EXPECT_TRUE(failure.contains("\"HEADLESS-9\"")) << failure.toStdString();
  ASSERT_TRUE(sway->showWallpaper({red, Center, 0, 0, 0x0000FF00, kWidth, kHeight, {}}));
  EXPECT_EQ(sway->checkLastChange(), QString());

  // A second program gives sway another picture: swaybg, restarted by sway, names it.
  const QString folder = QFileInfo(red).absolutePath() + '/';
  EXPECT_EQ(sway->replacedBy(folder), QString());
  const std::string other = root_ + "/other.bmp";
  imaging::writeBmp32(imaging::Bitmap(4, 4), other);
  chmod(other.c_str(), 0644);
  runAndRead(
      asNobody({"SWAYSOCK=" + socket_, "/usr/bin/swaymsg", "output * bg " + other + " tile"}));
  QString replaced;
  for (int i = 0; i < 100 && replaced.isEmpty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    replaced = sway->replacedBy(folder);
  }
  EXPECT_EQ(replaced, QString::fromStdString("sway shows " + other));
}


// Our own surface on the same headless sway, with no swaybg at all.
class LayerShellTest : public SwayTest {
 protected:
  void SetUp() override {
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    SwayTest::SetUp();
  }
  void TearDown() override {
    SwayTest::TearDown();
    app_.reset();
  }
  bool usesSwaybg() const override { return false; }

  std::unique_ptr<DesktopBackend> surface() const {
    QProcessEnvironment env;
    env.insert("WAYLAND_DISPLAY", "wayland-1");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_));
    env.insert("XDG_CURRENT_DESKTOP", "sway");
    return makeBackend(BackendKind::LayerShell, env);
  }

  // Every pixel different from its neighbours' colours, so that a shift or scaling shows.
  static imaging::Bitmap pattern(int w, int h) {
    imaging::Bitmap b{uint32_t(w), uint32_t(h)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = b.row(uint32_t(y)) + x * 4;
        p[0] = uint8_t(x * 2), p[1] = uint8_t(y * 2), p[2] = uint8_t(255 - x - y), p[3] = 255;
      }
    return b;
  }

  QString write(const imaging::Bitmap& b, const char* name) const {
    const std::string file = root_ + "/" + name;
    imaging::writeBmp32(b, file);
    return QString::fromStdString(file);
  }

  // Pixels of the output that differ from want, once they stop differing or after 15 s.
  int differences(const std::string& output, const imaging::Bitmap& want) const {
    int wrong = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (wrong != 0 && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      const Shot shot = grab(output);
      wrong = -1;
      if (shot.width == int(want.width()) && shot.height == int(want.height())) {
        wrong = 0;
        for (int y = 0; y < shot.height; ++y)
          for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = want.row(uint32_t(y)) + x * 4;
            wrong += shot.at(x, y) != Rgb{p[2], p[1], p[0]};
          }
      }
      for (int i = 0; wrong != 0 && i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
      }
    }
    return wrong;
  }

  int argc_ = 1;
  char name_[16] = "layer-shell";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

// Two outputs: each shows the picture exactly as we compose it, at a new scale too, each its
// own, its part of a spanned picture; an output added gets it; our surface goes with us.
TEST_F(LayerShellTest, EveryOutputShowsOurRender) {
  auto backend = surface();
  ASSERT_TRUE(backend->available());
  EXPECT_TRUE(backend->showsWhileRunning());
  EXPECT_EQ(backend->name(), "our surface on sway");
  const imaging::Bitmap picture = pattern(100, 80);
  const QString file = write(picture, "pattern.bmp");
  const uint32_t green = 0x0000FF00;
  WallpaperRequest request{file, Position, 30, 20, green, kWidth, kHeight, "HEADLESS-1", &picture};
  ASSERT_TRUE(backend->showWallpaper(request));
  const imaging::Bitmap want = composeScreen(picture, Position, 30, 20, green, kWidth, kHeight);
  EXPECT_EQ(differences("HEADLESS-1", want), 0);
  EXPECT_EQ(differences("HEADLESS-2", want), 0);

  // At scale 2 the surface is half as large, its buffer still the output's own pixels.
  swaymsg("output HEADLESS-1 scale 2");
  EXPECT_EQ(differences("HEADLESS-1", want), 0);
  swaymsg("output HEADLESS-1 scale 1");

  const imaging::Bitmap red = composeScreen({}, Center, 0, 0, 0x000000FF, 40, 30);
  const imaging::Bitmap blue = composeScreen({}, Center, 0, 0, 0x00FF0000, 30, 40);
  ASSERT_TRUE(backend->showMonitorWallpapers(
      {{0, 0, kWidth, kHeight, "HEADLESS-1", write(red, "red.bmp"), Center, 0, 0, nullptr},
       {kWidth, 0, kWidth, kHeight, "HEADLESS-2", write(blue, "blue.bmp"), Center, 0, 0, &blue}},
      green));
  EXPECT_EQ(differences("HEADLESS-1", composeScreen(red, Center, 0, 0, green, kWidth, kHeight)), 0);
  EXPECT_EQ(differences("HEADLESS-2", composeScreen(blue, Center, 0, 0, green, kWidth, kHeight)),
            0);

  // A layout of both outputs: the left half on the first, the right on the second.
  const imaging::Bitmap layout = pattern(2 * kWidth, kHeight);
  WallpaperRequest spanned{write(layout, "layout.bmp"), Fit, 0, 0, {}, 2 * kWidth, kHeight, {}};
  spanned.spanned = true;
  ASSERT_TRUE(backend->showWallpaper(spanned));
  imaging::Bitmap right(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(right.row(uint32_t(y)), layout.row(uint32_t(y)) + kWidth * 4, kWidth * 4);
  EXPECT_EQ(differences("HEADLESS-1", composeScreen(layout, Position, 0, 0, 0, kWidth, kHeight)),
            0);
  EXPECT_EQ(differences("HEADLESS-2", right), 0);

  ASSERT_TRUE(backend->showWallpaper(request));
  swaymsg("create_output");
  EXPECT_EQ(differences("HEADLESS-3", want), 0);

  ASSERT_TRUE(backend->clearWallpaper(0x00FF00FF));
  const imaging::Bitmap magenta = composeScreen({}, Center, 0, 0, 0x00FF00FF, kWidth, kHeight);
  EXPECT_EQ(differences("HEADLESS-2", magenta), 0);
  backend.reset();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  Shot shot = grab("HEADLESS-2");
  while (shot.width > 0 && shot.at(5, 5) == Rgb{255, 0, 255} &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shot = grab("HEADLESS-2");
  }
  ASSERT_GT(shot.width, 0);
  EXPECT_NE(shot.at(5, 5), (Rgb{255, 0, 255})) << "our surface outlived the backend";
}

class LayerShellOneOutputTest : public LayerShellTest {
 protected:
  int outputCount() const override { return 1; }
};

// The compositor ends and comes back: the picture returns, and the loss is told once.
TEST_F(LayerShellOneOutputTest, PictureReturnsWithTheCompositor) {
  auto backend = surface();
  ASSERT_TRUE(backend->available());
  const imaging::Bitmap picture = pattern(kWidth, kHeight);
  ASSERT_TRUE(backend->showWallpaper(
      {write(picture, "pattern.bmp"), Fill, 0, 0, {}, kWidth, kHeight, {}, &picture}));
  EXPECT_EQ(differences("HEADLESS-1", picture), 0);

  testing::internal::CaptureStderr();
  sway_.stop();
  // Down for a while: several attempts fail meanwhile.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCoreApplication::processEvents();
  }
  startSway();
  EXPECT_EQ(differences("HEADLESS-1", picture), 0);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_NE(told.find("compositor"), std::string::npos) << told;
}

}  // namespace
}  // namespace scenerist::desktop
