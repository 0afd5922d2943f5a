// The layer as installed into the engine: colour and screen reach the desktop, the store's colour.
#include <gtest/gtest.h>

#include <vector>

#include "desktop/engine/EngineDesktop.h"
#include "system/Registry.h"

namespace scenerist::desktop {
namespace {

// Accepts every change and keeps its arguments in vectors owned by the test. EngineDesktop takes
// the recorder by unique_ptr, so the test reads the vectors instead; they are declared before the
// desktop and so outlive it.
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
  // Shares one list with setBackgroundColor. The optional keeps "no colour" apart from black,
  // which is 0.
  bool clearWallpaper(std::optional<uint32_t> color) override {
    colors_->push_back(color);
    return true;
  }
  bool setBackgroundColor(uint32_t color) override {
    colors_->push_back(color);
    return true;
  }
  std::optional<uint32_t> ownColor() override { return 0x00445566; }

 private:
  std::vector<WallpaperRequest>* shown_;
  std::vector<std::optional<uint32_t>>* colors_;
};

TEST(EngineDesktopTest, ChangesCarryTheStoredColourAndTheScreen) {
  {
    // The inner scope closes this key before the desktop is built.
    RegistryKey reg;
    reg.openKey("Control Panel\\Colors", true);
    // Decimal red, green, blue. Red takes the lowest byte of the colour value: 255 is FF, 128 is
    // 80 and 0 is 00, which makes the 0x000080FF expected below.
    reg.writeString("Background", "255 128 0");
  }
  std::vector<WallpaperRequest> shown;
  std::vector<std::optional<uint32_t>> colors;
  EngineDesktop desktop(std::make_unique<Recorder>(&shown, &colors), [] {
    return ScreenInfo{1280, 1024, "DP-1"};
  });
  desktop.setWallpaper("/w.bmp", WallpaperStyle::PositionTile, 7, 9);
  desktop.clearWallpaper();
  // Stops the test here if nothing arrived, since the lines below read shown[0].
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].file, "/w.bmp");
  EXPECT_EQ(shown[0].style, 5);
  EXPECT_EQ(shown[0].originX, 7u);
  EXPECT_EQ(shown[0].originY, 9u);
  EXPECT_EQ(shown[0].color, 0x000080FFu);
  EXPECT_EQ(shown[0].screenWidth, 1280);
  EXPECT_EQ(shown[0].screenHeight, 1024);
  EXPECT_EQ(shown[0].monitor, "DP-1");
  // The clear carries the stored colour too, so the desktop does not fall back to another one.
  EXPECT_EQ(colors, (std::vector<std::optional<uint32_t>>{0x000080FFu}));

  // The way back: the third byte is blue, so FF there is stored as "0 0 255", and the backend gets
  // the value unchanged.
  desktop.setBackgroundColor(0x00FF0000);  // pure blue
  RegistryKey reg;
  ASSERT_TRUE(reg.openKey("Control Panel\\Colors", false));
  EXPECT_EQ(reg.readString("Background"), "0 0 255");
  EXPECT_EQ(colors.back(), 0x00FF0000u);
}

// Nothing stored, or a stored value that is no colour: the desktop keeps its own.
TEST(EngineDesktopTest, WithoutAStoredColourNoneIsSent) {
  // The null pointer means that no key is created at all. Its cast is needed because the braced
  // list must have one element type, and a bare nullptr has another.
  for (const char* stored : {static_cast<const char*>(nullptr), "", "red green blue"}) {
    SCOPED_TRACE(stored ? stored : "no key");
    // The store outlasts a round, so a key left from before would spoil the "no key" case.
    RegistryKey().deleteKey("Control Panel\\Colors");
    if (stored) {
      RegistryKey reg;
      reg.openKey("Control Panel\\Colors", true);
      reg.writeString("Background", stored);
    }
    std::vector<WallpaperRequest> shown;
    std::vector<std::optional<uint32_t>> colors;
    EngineDesktop desktop(std::make_unique<Recorder>(&shown, &colors), nullptr);
    desktop.setWallpaper("/w.bmp", WallpaperStyle::Center, 0, 0);
    desktop.clearWallpaper();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].color, std::nullopt);
    // One entry that holds nothing, not an empty list: the clear did arrive, only without a
    // colour.
    EXPECT_EQ(colors, (std::vector<std::optional<uint32_t>>{std::nullopt}));
    EXPECT_EQ(desktop.ownColor(), 0x00445566u);  // the engine's flattening asks for it
  }
}

// Picking a colour does not create a missing key, so nothing is stored, but the backend must get
// the colour all the same.
TEST(EngineDesktopTest, ColourPickWithoutTheKeyStillReachesTheDesktop) {
  RegistryKey().deleteKey("Control Panel\\Colors");
  std::vector<WallpaperRequest> shown;
  std::vector<std::optional<uint32_t>> colors;
  EngineDesktop desktop(std::make_unique<Recorder>(&shown, &colors), nullptr);
  desktop.setBackgroundColor(0x00FFFFFF);
  EXPECT_FALSE(RegistryKey().keyExists("Control Panel\\Colors"));
  EXPECT_EQ(colors, (std::vector<std::optional<uint32_t>>{0x00FFFFFFu}));
}

}  // namespace
}  // namespace scenerist::desktop
