// The session's desktop as the engine and the windows drive it: colour and screen reach the
// desktop, the store's colour, the icon switch and the start with the session.
#include <gtest/gtest.h>

#include <QFile>
#include <memory>
#include <vector>

#include "desktop/Autostart.h"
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
  bool showWallpaper(const WallpaperRequest& r) override {
    shown_->push_back(r);
    return true;
  }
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

 private:
  std::vector<WallpaperRequest>* shown_;
  std::vector<std::optional<uint32_t>>* colors_;
};

class EngineDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<RegistryStore>(
        QString::fromStdString(test::makeTempDir("store") + "/registry.db"));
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

}  // namespace
}  // namespace scenerist::desktop
