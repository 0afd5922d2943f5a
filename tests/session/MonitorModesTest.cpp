// The monitor modes end to end: the session over a real engine and store, the X11 root drawn by
// us on an Xvfb with two RandR monitors (a portrait one, a gap between them), read back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <cstdlib>
#include <memory>

#include "../desktop/Servers.h"
#include "desktop/BackendRegistry.h"
#include "desktop/DesktopSession.h"
#include "desktop/Monitors.h"
#include "engine/WallpaperEngine.h"
#include "imaging/BmpWriter.h"
#include "session/EngineDesktop.h"
#include "session/WallpaperSession.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

constexpr int kRootW = 200, kRootH = 100;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

class NoDesktopSession : public desktop::DesktopSession {
 public:
  bool setIconsHidden(bool) override { return false; }
  std::optional<uint32_t> backgroundColor() override { return std::nullopt; }
  void setBackgroundColor(uint32_t) override {}
  bool startsWithSession() override { return false; }
  bool setStartsWithSession(bool) override { return false; }
  void playChangeSound(const QString&) override {}
};

class MonitorModesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new desktop::test::Xvfb(desktop::test::startXvfb(kRootW, kRootH));
    // A landscape primary on the left, a portrait one at x 140: a gap of 20 pixels between.
    desktop::test::runAndRead({"xrandr", "-display", server_->display, "--setmonitor", "*LEFT",
                               "120/30x80/20+0+0", "screen"});
    desktop::test::runAndRead({"xrandr", "-display", server_->display, "--setmonitor", "RIGHT",
                               "60/15x100/25+140+0", "none"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "scenerist-monitor-modes-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    dir_ = QString::fromStdString(test::makeTempDir("monitors"));
    setenv("XDG_DATA_HOME", (dir_ + "/data").toLocal8Bit().constData(), 1);
    display_ = QByteArray::fromStdString(server_->display);
    env_.insert("DISPLAY", QString::fromLatin1(display_));
    start(desktop::makeBackend(desktop::BackendKind::X11Root, env_));
    for (const auto& [name, color] : {std::pair{"red", kRed}, {"green", kGreen}, {"blue", kBlue}})
      engine_->add(picture(name, color), WallpaperStyle::Fit, 0, 0);
  }

  void start(std::unique_ptr<desktop::DesktopBackend> backend) {
    session_.reset();
    engine_.reset();
    store_ = std::make_unique<RegistryStore>(dir_ + "/registry.db");
    desktop_ = std::make_unique<desktop::EngineDesktop>(
        std::move(backend),
        [] {
          return desktop::ScreenInfo{120, 80, "LEFT"};
        },
        *store_);
    engine_ = std::make_unique<WallpaperEngine>(
        *store_, WallpaperEnvironment{desktop_.get(),
                                      desktop_.get(),
                                      applyOptionsFrom(settings_,
                                                       [] {
                                                         return ScreenSize{120, 80};
                                                       }),
                                      {}});
    session_ = std::make_unique<WallpaperSession>(*engine_, settings_, *store_, quiet_);
    session_->loadSettings();
    const QByteArray display = display_;
    session_->setMonitorSource([display] { return desktop::x11Monitors(display); });
  }

  // A picture of one colour (0xRRGGBB), or of two: the right half in the second.
  QString picture(const char* name, uint32_t color, uint32_t right = ~0u, uint32_t width = 30) {
    const QString path = dir_ + u'/' + QLatin1String(name) + ".bmp";
    imaging::Bitmap b(width, 20);
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t c = x >= width / 2 && right != ~0u ? right : color;
        uint8_t* p = b.row(y) + x * 4;
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
        p[3] = 255;
      }
    imaging::writeBmp32(b, path.toStdString());
    return path;
  }

  // The root's pixel as 0xRRGGBB.
  uint32_t rootPixel(int x, int y) {
    xcb_connection_t* c = xcb_connect(display_.constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u),
        nullptr);
    uint32_t value = 0;
    if (reply) {
      const uint8_t* p = xcb_get_image_data(reply);
      value = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::free(reply);
    xcb_disconnect(c);
    return value;
  }

  // What the left monitor, the gap and the right monitor show.
  std::vector<uint32_t> shown() {
    return {rootPixel(60, 40), rootPixel(130, 10), rootPixel(170, 90)};
  }

  static desktop::test::Xvfb* server_;
  QString dir_;
  QByteArray display_;
  QProcessEnvironment env_;
  Settings settings_;
  NoDesktopSession quiet_;
  std::unique_ptr<RegistryStore> store_;
  std::unique_ptr<desktop::EngineDesktop> desktop_;
  std::unique_ptr<WallpaperEngine> engine_;
  std::unique_ptr<WallpaperSession> session_;
};
desktop::test::Xvfb* MonitorModesTest::server_ = nullptr;

TEST_F(MonitorModesTest, APicturePerMonitorTakesConsecutiveItemsAndIsStoredByIdentity) {
  EXPECT_EQ(session_->monitorMode(), MonitorMode::Same);  // what a store without the value means
  session_->setMonitorMode(MonitorMode::PerMonitor);
  ASSERT_TRUE(session_->apply(0).ok());
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kRed, kBlack, kGreen}));
  ASSERT_TRUE(session_->next().ok());  // on by two, wrapping
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kBlue, kBlack, kRed}));
  EXPECT_EQ(engine_->currentWallpaper, engine_->pathAt(2));  // the primary's, as before

  {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKeyReadOnly("Software\\Scenerist\\Monitors\\RIGHT"));
    EXPECT_EQ(reg.readString("CurrentWallpaper"), engine_->pathAt(0));
    EXPECT_EQ(reg.readString("PreviousWallpaper"), engine_->pathAt(1));
    EXPECT_EQ(reg.readString("Connector"), "RIGHT");
  }

  // The mode outlives the program; a value no build knows reads as one picture.
  start(desktop::makeBackend(desktop::BackendKind::X11Root, env_));
  EXPECT_EQ(session_->monitorMode(), MonitorMode::PerMonitor);
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Software\\Scenerist\\Monitors", false));
  reg.writeInteger("Mode", 7);
  session_->loadSettings();
  EXPECT_EQ(session_->monitorMode(), MonitorMode::Same);
}

TEST_F(MonitorModesTest, SpannedAndSameShowTheLayoutAsOneOrAlike) {
  // Span: one picture over the layout's 200 x 100, the gap included.
  engine_->add(picture("halves", kRed, kBlue, 40), WallpaperStyle::Fit, 0, 0);
  session_->setMonitorMode(MonitorMode::Span);
  ASSERT_TRUE(session_->apply(3).ok());
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kRed, kBlue, kBlue}));
  EXPECT_EQ(rootPixel(75, 10), kRed);  // the halves meet at 100, not at a monitor's edge
  EXPECT_EQ(rootPixel(125, 10), kBlue);

  // Same: every monitor the one picture, fitted to itself, as before the modes.
  session_->setMonitorMode(MonitorMode::Same);
  ASSERT_TRUE(session_->apply(1).ok());
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kGreen, kBlack, kGreen}));
}

// One monitor chosen: the commands change it alone. Unplugged and plugged in again, a monitor
// gets its own picture back, not the one after the primary's.
TEST_F(MonitorModesTest, OneMonitorAloneAndItsPictureBackAfterReplugging) {
  const std::string& display = server_->display;
  session_->setMonitorMode(MonitorMode::PerMonitor);
  ASSERT_TRUE(session_->apply(0).ok());
  session_->setTargetMonitor("RIGHT");
  ASSERT_TRUE(session_->next().ok());
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kRed, kBlack, kBlue}));
  ASSERT_TRUE(session_->previous().ok());
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kRed, kBlack, kGreen}));
  ASSERT_TRUE(session_->next().ok());
  EXPECT_EQ(engine_->currentWallpaper, engine_->pathAt(0));  // the primary's stays
  session_->setTargetMonitor({});

  desktop::test::runAndRead({"xrandr", "-display", display, "--delmonitor", "RIGHT"});
  session_->monitorsChanged();
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kRed, kBlack, kBlack}));
  desktop::test::runAndRead(
      {"xrandr", "-display", display, "--setmonitor", "RIGHT", "60/15x100/25+140+0", "none"});
  session_->monitorsChanged();
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kRed, kBlack, kBlue}));
  EXPECT_EQ(engine_->previousWallpaper, QString());  // showing again is no change
}

// A missing item stops the change before the desktop is touched, and names the file.
TEST_F(MonitorModesTest, AMissingItemChangesNoMonitor) {
  session_->setMonitorMode(MonitorMode::PerMonitor);
  ASSERT_TRUE(session_->apply(0).ok());
  const QString gone = engine_->pathAt(1);
  ASSERT_TRUE(QFile::remove(gone));
  const SessionResult result = session_->apply(0);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.message.contains(gone)) << result.message.toStdString();
  EXPECT_EQ(shown(), (std::vector<uint32_t>{kRed, kBlack, kGreen}));
}

}  // namespace
}  // namespace scenerist
