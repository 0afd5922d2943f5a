// The session's desktop as the engine and the windows drive it: colour and screen reach the
// desktop, the store's colour, the icon switch and the start with the session.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../desktop/Servers.h"
#include "desktop/Autostart.h"
#include "desktop/BackendRegistry.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"
#include "session/EngineDesktop.h"
#include "session/SessionDesktop.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist::desktop {
namespace {

class Recorder : public DesktopBackend {
 public:
  explicit Recorder(std::vector<WallpaperRequest>* shown,
                    std::vector<std::optional<uint32_t>>* colors)
      : shown_(shown), colors_(colors) {}
  QString name() const override { return "recorder"; }
  bool available() override { return true; }
  bool canSpan() override { return spans; }
  bool showWallpaper(const WallpaperRequest& r) override {
    shown_->push_back(r);
    return takes;
  }
  QString checkLastChange() override { return readBack; }
  bool clearWallpaper(std::optional<uint32_t> color) override {
    colors_->push_back(color);
    return true;
  }
  bool setBackgroundColor(uint32_t color) override {
    colors_->push_back(color);
    return true;
  }
  std::optional<uint32_t> ownColor() override { return 0x00445566; }
  bool hasIconSwitch() override { return true; }
  bool hideIcons() override {
    iconsHidden = true;
    return true;
  }
  bool showIcons() override {
    iconsHidden = false;
    return true;
  }
  bool iconsHidden = false;
  bool spans = true;
  bool takes = true;
  QString readBack;  // what checkLastChange finds

 private:
  std::vector<WallpaperRequest>* shown_;
  std::vector<std::optional<uint32_t>>* colors_;
};

class EngineDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<RegistryStore>(
        QString::fromStdString(scenerist::test::makeTempDir("store") + "/registry.db"));
  }
  std::unique_ptr<RegistryStore> store_;
};

TEST_F(EngineDesktopTest, ChangesCarryTheStoredColourAndTheScreen) {
  {
    RegistryKey reg(*store_);
    reg.openKey("Control Panel\\Colors", true);
    reg.writeString("Background", "255 128 0");
  }
  std::vector<WallpaperRequest> shown;
  std::vector<std::optional<uint32_t>> colors;
  EngineDesktop desktop(
      std::make_unique<Recorder>(&shown, &colors),
      [] {
        return ScreenInfo{1280, 1024, "DP-1"};
      },
      *store_);
  desktop.setWallpaper("/w.bmp", WallpaperStyle::PositionTile, 7, 9);
  desktop.clearWallpaper();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].file, "/w.bmp");
  EXPECT_EQ(shown[0].style, WallpaperStyle::PositionTile);
  EXPECT_EQ(shown[0].originX, 7u);
  EXPECT_EQ(shown[0].originY, 9u);
  EXPECT_EQ(shown[0].color, 0x000080FFu);
  EXPECT_EQ(shown[0].screenWidth, 1280);
  EXPECT_EQ(shown[0].screenHeight, 1024);
  EXPECT_EQ(shown[0].monitor, "DP-1");
  EXPECT_EQ(colors, (std::vector<std::optional<uint32_t>>{0x000080FFu}));

  desktop.setBackgroundColor(0x00FF0000);  // pure blue
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Control Panel\\Colors", false));
  EXPECT_EQ(reg.readString("Background"), "0 0 255");
  EXPECT_EQ(colors.back(), 0x00FF0000u);
}

class RecordingLockScreen : public LockScreen {
 public:
  QString unavailableReason() const override { return {}; }
  QString show(const WallpaperRequest& request) override {
    shown.push_back(request);
    return answer;
  }
  std::vector<WallpaperRequest> shown;
  QString answer;
};

// What became of a change: taken and kept, refused, or said done and then not held; the lock
// screen gets only a change the desktop kept, and only while it follows.
TEST_F(EngineDesktopTest, EachChangeIsJudgedAndOnlyAKeptOneReachesTheLockScreen) {
  std::vector<WallpaperRequest> shown;
  std::vector<std::optional<uint32_t>> colors;
  auto owned = std::make_unique<Recorder>(&shown, &colors);
  Recorder& backend = *owned;
  EngineDesktop desktop(std::move(owned), nullptr, *store_);
  auto ownedLock = std::make_unique<RecordingLockScreen>();
  RecordingLockScreen& lock = *ownedLock;
  desktop.setLockScreen(std::move(ownedLock));
  const struct {
    bool takes;
    const char* readBack;
    bool follows;
    const char* failure;
    size_t locked;  // lock screen changes so far
  } cases[] = {
      {true, "", false, "", 0},
      {true, "", true, "", 1},
      {false, "", true, "The desktop (recorder) did not take the change.", 1},
      {true, "recorder kept another picture", true, "recorder kept another picture", 1},
      {true, "", true, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readBack);
    backend.takes = c.takes;
    backend.readBack = c.readBack;
    desktop.setLockScreenFollows(c.follows);
    desktop.setWallpaper("/w.bmp", WallpaperStyle::Tile, 0, 0);
    EXPECT_EQ(desktop.takeChangeFailure(), QString::fromUtf8(c.failure));
    EXPECT_EQ(desktop.takeChangeFailure(), QString());  // taken once
    EXPECT_EQ(lock.shown.size(), c.locked);
  }
  EXPECT_EQ(lock.shown.back().file, "/w.bmp");
  EXPECT_EQ(lock.shown.back().style, WallpaperStyle::Tile);
  lock.answer = "The lock screen did not keep the picture.";
  desktop.setWallpaper("/w.bmp", WallpaperStyle::Tile, 0, 0);
  EXPECT_EQ(desktop.takeChangeFailure(), QString());
  EXPECT_EQ(desktop.takeLockScreenFailure(), lock.answer);
  // A clear leaves the lock screen as it is.
  desktop.clearWallpaper();
  EXPECT_EQ(lock.shown.size(), 3u);
}

// A desktop that shows one picture only gets the layout composed, spanned: each monitor's
// picture in its area, the desktop's own colour in the gap, the layout's corner at 0, 0.
TEST_F(EngineDesktopTest, APicturePerMonitorIsComposedForADesktopOfOnePicture) {
  std::vector<WallpaperRequest> shown;
  std::vector<std::optional<uint32_t>> colors;
  EngineDesktop desktop(std::make_unique<Recorder>(&shown, &colors), nullptr, *store_);
  const QString dir = QString::fromStdString(scenerist::test::makeTempDir("layout"));
  imaging::Bitmap red(4, 3), blue(2, 5);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) std::memcpy(red.row(y) + x * 4, "\0\0\xFF\xFF", 4);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 2; ++x) std::memcpy(blue.row(y) + x * 4, "\xFF\0\0\xFF", 4);
  imaging::writeBmp32(blue, (dir + "/blue.bmp").toStdString());
  desktop.setMonitorWallpapers({
      {-4, 0, 4, 3, "LEFT", dir + "/red.bmp", &red, WallpaperStyle::Fit, 0, 0},
      {1, 0, 2, 5, "RIGHT", dir + "/blue.bmp", nullptr, WallpaperStyle::Fit, 0, 0},
  });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].spanned);
  EXPECT_EQ(shown[0].screenWidth, 7);
  EXPECT_EQ(shown[0].screenHeight, 5);
  const imaging::Bitmap layout = imaging::readImage(shown[0].file.toStdString());
  ASSERT_EQ(layout.width(), 7u);
  ASSERT_EQ(layout.height(), 5u);
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = layout.row(y) + x * 4;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];  // 0xBBGGRR
  };
  EXPECT_EQ(pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(pixel(3, 2), 0x0000FFu);
  EXPECT_EQ(pixel(2, 4), 0x445566u);  // below the short monitor: the desktop's own colour
  EXPECT_EQ(pixel(4, 1), 0x445566u);  // the gap between the two
  EXPECT_EQ(pixel(5, 0), 0xFF0000u);
  EXPECT_EQ(pixel(6, 4), 0xFF0000u);

  // A desktop that cannot span either: the first (the primary's) picture alone, as it is.
  shown.clear();
  auto plain = std::make_unique<Recorder>(&shown, &colors);
  plain->spans = false;
  EngineDesktop single(std::move(plain), nullptr, *store_);
  single.setMonitorWallpapers({
      {-4, 0, 4, 3, "LEFT", dir + "/red.bmp", &red, WallpaperStyle::Fit, 0, 0},
      {1, 0, 2, 5, "RIGHT", dir + "/blue.bmp", nullptr, WallpaperStyle::Fit, 0, 0},
  });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].spanned);
  EXPECT_EQ(shown[0].file, dir + "/red.bmp");
}

// Nothing stored, or a stored value that is no colour: the desktop keeps its own.
TEST_F(EngineDesktopTest, WithoutAStoredColourNoneIsSent) {
  for (const char* stored : {static_cast<const char*>(nullptr), "", "red green blue"}) {
    SCOPED_TRACE(stored ? stored : "no key");
    RegistryKey(*store_).deleteKey("Control Panel\\Colors");
    if (stored) {
      RegistryKey reg(*store_);
      reg.openKey("Control Panel\\Colors", true);
      reg.writeString("Background", stored);
    }
    std::vector<WallpaperRequest> shown;
    std::vector<std::optional<uint32_t>> colors;
    EngineDesktop desktop(std::make_unique<Recorder>(&shown, &colors), nullptr, *store_);
    desktop.setWallpaper("/w.bmp", WallpaperStyle::Center, 0, 0);
    desktop.clearWallpaper();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].color, std::nullopt);
    EXPECT_EQ(colors, (std::vector<std::optional<uint32_t>>{std::nullopt}));
    EXPECT_EQ(desktop.ownColor(), 0x00445566u);  // the engine's flattening asks for it
  }
}

// Nothing else creates Control Panel\Colors here, so the first pick creates it; later changes
// then carry the colour.
TEST_F(EngineDesktopTest, ColourPickWithoutTheKeyCreatesItAndReachesTheDesktop) {
  std::vector<WallpaperRequest> shown;
  std::vector<std::optional<uint32_t>> colors;
  EngineDesktop desktop(std::make_unique<Recorder>(&shown, &colors), nullptr, *store_);
  ASSERT_FALSE(RegistryKey(*store_).keyExists("Control Panel\\Colors"));
  desktop.setBackgroundColor(0x00FFFFFF);
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Control Panel\\Colors", false));
  EXPECT_EQ(reg.readString("Background"), "255 255 255");
  EXPECT_EQ(colors, (std::vector<std::optional<uint32_t>>{0x00FFFFFFu}));
  desktop.clearWallpaper();
  EXPECT_EQ(colors.back(), 0x00FFFFFFu);
}

// The windows' seam reaches the icon switch, the colours, and the autostart entry, which
// starts the program it was given.
TEST_F(EngineDesktopTest, SessionSeamReachesIconsColourAndAutostart) {
  std::vector<WallpaperRequest> shown;
  std::vector<std::optional<uint32_t>> colors;
  auto backend = std::make_unique<Recorder>(&shown, &colors);
  Recorder& recorder = *backend;
  EngineDesktop desktop(std::move(backend), nullptr, *store_);
  SessionDesktop session(desktop, QStringLiteral("/opt/My Apps/scenerist"));

  EXPECT_TRUE(session.setIconsHidden(true));
  EXPECT_TRUE(recorder.iconsHidden);
  EXPECT_TRUE(session.setIconsHidden(false));
  EXPECT_FALSE(recorder.iconsHidden);

  EXPECT_EQ(session.backgroundColor(), 0x00445566u);
  {
    RegistryKey reg(*store_);
    reg.openKey("Control Panel\\Colors", true);
  }
  session.setBackgroundColor(0x0000FF00);
  EXPECT_EQ(colors.back(), 0x0000FF00u);
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Control Panel\\Colors", false));
  EXPECT_EQ(reg.readString("Background"), "0 255 0");

  QFile::remove(autostartPath());
  EXPECT_FALSE(session.startsWithSession());
  EXPECT_TRUE(session.setStartsWithSession(true));
  EXPECT_TRUE(session.startsWithSession());
  EXPECT_EQ(readAutostartProgram(), "/opt/My Apps/scenerist");
  EXPECT_TRUE(session.setStartsWithSession(false));
  EXPECT_FALSE(session.startsWithSession());
  EXPECT_FALSE(QFile::exists(autostartPath()));
}

// The options' colour pick on a bare X11 root, through the windows' seam: after a clear the
// root shows the picked colour at once, with no further change or clear.
TEST_F(EngineDesktopTest, ColourPickAfterAClearReachesTheRoot) {
  constexpr int kW = 48, kH = 32;
  const test::Xvfb server = test::startXvfb(kW, kH);
  QProcessEnvironment env;
  env.insert("DISPLAY", QString::fromStdString(server.display));
  EngineDesktop desktop(makeBackend(BackendKind::X11Root, env), nullptr, *store_);
  SessionDesktop session(desktop, QStringLiteral("/usr/bin/scenerist"));
  const QString file = QString::fromStdString(scenerist::test::makeTempDir("pictures")) + "/a.bmp";
  imaging::Bitmap picture(kW, kH);
  picture.fillShape(10, 20, 30, 255);
  imaging::writeBmp32(picture, file.toStdString());

  int screen = 0;
  xcb_connection_t* c = xcb_connect(server.display.c_str(), &screen);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Blue, green, red of the root's pixel at x, y.
  const auto pixel = [&](int x, int y) -> std::vector<int> {
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u),
            nullptr),
        &std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) < 3) return {};
    const uint8_t* p = xcb_get_image_data(reply.get());
    return {p[0], p[1], p[2]};
  };

  desktop.setWallpaper(file, WallpaperStyle::Center, 0, 0);
  EXPECT_EQ(pixel(kW / 2, kH / 2), std::vector<int>({10, 20, 30}));
  desktop.clearWallpaper();
  EXPECT_EQ(pixel(kW / 2, kH / 2), std::vector<int>({0, 0, 0}));  // no colour stored yet
  // Red 0x99, green 0x66, blue 0x33.
  session.setBackgroundColor(0x00336699);
  EXPECT_EQ(pixel(kW / 2, kH / 2), std::vector<int>({0x33, 0x66, 0x99}));
  EXPECT_EQ(pixel(0, 0), std::vector<int>({0x33, 0x66, 0x99}));
  xcb_disconnect(c);
}

}  // namespace
}  // namespace scenerist::desktop
