// GSettings backends through dconf on a private session bus: the stored values read back.
// The toolkit's "signals" keyword, already defined by the precompiled header, is a field
// name in GLib's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "Servers.h"
#include "desktop/BackendRegistry.h"
#include "desktop/LockScreen.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"
#include "session/EngineDesktop.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist::desktop {
namespace {

using enum WallpaperStyle;

class GSettingsTest : public testing::Test {
 protected:
  // GIO picks its settings backend once per process: the bus must exist before the first use.
  static void SetUpTestSuite() {
    bus_ = new test::SessionBus(test::startSessionBus());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address.c_str(), 1);
    unsetenv("GSETTINGS_BACKEND");
  }
  static void TearDownTestSuite() {
    // GIO ends the process when its session bus goes away; here that is expected.
    if (GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(c, FALSE);
      g_object_unref(c);
    }
    delete bus_;
    bus_ = nullptr;
  }

  void SetUp() override {
    base_ = QString::fromStdString(scenerist::test::makeTempDir());
    const QString dir = base_ + QStringLiteral("/Mein Ördner");
    QDir().mkpath(dir);
    file_ = dir + QStringLiteral("/Scenerist Wallpaper.bmp");
    imaging::Bitmap b(6, 4);
    b.fillShape(10, 20, 30, 255);
    imaging::writeBmp32(b, file_.toStdString());
  }

  // What another process reads from the store: never our own process's cache.
  static std::string get(const char* schema, const char* key) {
    std::string out = test::runAndRead({"gsettings", "get", schema, key});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  static void set(const char* schema, const char* key, const char* value) {
    test::runAndRead({"gsettings", "set", schema, key, value});
  }

  WallpaperRequest makeRequest(WallpaperStyle style) const {
    return WallpaperRequest{file_, style, 2, 1, 0x00FF8000, 16, 12, {}};
  }
  std::string shownUri(int n) const {
    return "'file://" + base_.toStdString() + "/Mein%20%C3%96rdner/Shown/Scenerist%20Wallpaper%20" +
           std::to_string(n) + ".bmp'";
  }

  static test::SessionBus* bus_;
  QString base_;
  QString file_;
};

test::SessionBus* GSettingsTest::bus_ = nullptr;

TEST_F(GSettingsTest, GnomeStoresBothUrisOptionsAndSolidColour) {
  constexpr const char* kSchema = "org.gnome.desktop.background";
  auto gnome = makeBackend(BackendKind::Gnome, {});
  ASSERT_TRUE(gnome->available());
  const struct {
    WallpaperStyle style;
    const char* option;
  } cases[] = {
      // With a colour of ours every placement but a stretch is composed: the shell draws black
      // around a centred or fitted picture, and scales and centres a tile. The composed screen
      // is shown stretched, one to one.
      {Center, "'stretched'"},           {Tile, "'stretched'"},     {Fit, "'stretched'"},
      {AutoFit, "'stretched'"},          {Position, "'stretched'"}, {PositionTile, "'stretched'"},
      {WallpaperStyle{8}, "'stretched'"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.style));
    ASSERT_TRUE(gnome->showWallpaper(makeRequest(c.style)));
    // Every change a new name, also for composed pictures.
    EXPECT_EQ(get(kSchema, "picture-uri"), shownUri(++n));
    EXPECT_EQ(get(kSchema, "picture-uri-dark"), shownUri(n));
    EXPECT_EQ(get(kSchema, "picture-options"), c.option);
    if (c.style == Center) {
      // The shell would frame it in black: the screen comes composed, framed in our colour.
      const imaging::Bitmap shown = imaging::readImage(
          (base_ + QStringLiteral("/Mein Ördner/Shown/Scenerist Wallpaper %1.bmp").arg(n))
              .toStdString());
      ASSERT_EQ(shown.width(), 16u);
      ASSERT_EQ(shown.height(), 12u);
      EXPECT_EQ(shown.row(0)[0], 0xFF);  // blue
      EXPECT_EQ(shown.row(0)[1], 0x80);
      EXPECT_EQ(shown.row(0)[2], 0x00);
      EXPECT_EQ(shown.row(6)[8 * 4 + 2], 30);  // the picture's red in the middle
    }
  }
  EXPECT_EQ(get(kSchema, "primary-color"), "'#0080ff'");
  EXPECT_EQ(get(kSchema, "color-shading-type"), "'solid'");
  // Without one, a centred picture is the shell's to frame; a tile is still composed.
  for (const WallpaperStyle style : {Center, Tile}) {
    WallpaperRequest request = makeRequest(style);
    request.color.reset();
    ASSERT_TRUE(gnome->showWallpaper(request));
    EXPECT_EQ(get(kSchema, "picture-options"), "'centered'");
    const imaging::Bitmap shown = imaging::readImage(
        (base_ + QStringLiteral("/Mein Ördner/Shown/Scenerist Wallpaper %1.bmp").arg(++n))
            .toStdString());
    EXPECT_EQ(shown.width(), style == Center ? 6u : 16u);
  }

  ASSERT_TRUE(gnome->setBackgroundColor(0x00010203));
  EXPECT_EQ(get(kSchema, "primary-color"), "'#030201'");
  ASSERT_TRUE(gnome->clearWallpaper(0x000000FF));
  EXPECT_EQ(get(kSchema, "picture-options"), "'none'");
  EXPECT_EQ(get(kSchema, "primary-color"), "'#ff0000'");
  EXPECT_FALSE(gnome->hasIconSwitch());
}

TEST_F(GSettingsTest, CinnamonUsesItsOwnSchema) {
  auto cinnamon = makeBackend(BackendKind::Cinnamon, {});
  ASSERT_TRUE(cinnamon->available());
  ASSERT_TRUE(cinnamon->showWallpaper(makeRequest(Tile)));
  EXPECT_EQ(get("org.cinnamon.desktop.background", "picture-uri"), shownUri(1));
  EXPECT_EQ(get("org.cinnamon.desktop.background", "picture-options"), "'wallpaper'");
  EXPECT_EQ(get("org.cinnamon.desktop.background", "primary-color"), "'#0080ff'");
}

TEST_F(GSettingsTest, MateTakesAPathNotAUri) {
  auto mate = makeBackend(BackendKind::Mate, {});
  ASSERT_TRUE(mate->available());
  ASSERT_TRUE(mate->showWallpaper(makeRequest(Fit)));
  EXPECT_EQ(get("org.mate.background", "picture-filename"),
            "'" + base_.toStdString() + "/Mein Ördner/Shown/Scenerist Wallpaper 1.bmp'");
  EXPECT_EQ(get("org.mate.background", "picture-options"), "'stretched'");
  EXPECT_EQ(get("org.mate.background", "color-shading-type"), "'solid'");
}

// No colour of ours: the desktop's own stays, and composed pictures are framed with it.
TEST_F(GSettingsTest, WithoutAColourTheDesktopsOwnStays) {
  const struct {
    BackendKind kind;
    const char* schema;
    const char* own;  // as the desktop's settings write it
    uint8_t red, green, blue;
    const char* shading;  // not solid
    const char* cleared;  // the key and value that show no picture
    const char* clearedValue;
  } cases[] = {
      {BackendKind::Gnome, "org.gnome.desktop.background", "'#3a6ea5'", 0x3a, 0x6e, 0xa5,
       "'vertical'", "picture-options", "'none'"},
      {BackendKind::Cinnamon, "org.cinnamon.desktop.background", "'#1a2b3c'", 0x1a, 0x2b, 0x3c,
       "'horizontal'", "picture-options", "'none'"},
      {BackendKind::Mate, "org.mate.background", "'#58589191bcbc'", 0x58, 0x91, 0xbc,
       "'horizontal-gradient'", "picture-filename", "''"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    set(c.schema, "primary-color", c.own);
    set(c.schema, "color-shading-type", c.shading);
    auto backend = makeBackend(c.kind, {});
    WallpaperRequest request = makeRequest(Position);  // an origin: composed by us
    request.color.reset();
    ASSERT_TRUE(backend->showWallpaper(request));
    EXPECT_EQ(get(c.schema, "primary-color"), c.own);
    EXPECT_EQ(get(c.schema, "color-shading-type"), c.shading);
    const imaging::Bitmap shown = imaging::readImage(
        (base_ + QStringLiteral("/Mein Ördner/Shown/Scenerist Wallpaper %1.bmp").arg(++n))
            .toStdString());
    ASSERT_EQ(shown.width(), 16u);
    const uint8_t* corner = shown.row(11) + 15 * 4;
    EXPECT_EQ(corner[0], c.blue);
    EXPECT_EQ(corner[1], c.green);
    EXPECT_EQ(corner[2], c.red);
    EXPECT_EQ(shown.row(1)[2 * 4], 10);  // the picture at its origin

    ASSERT_TRUE(backend->clearWallpaper(std::nullopt));
    EXPECT_EQ(get(c.schema, c.cleared), c.clearedValue);
    EXPECT_EQ(get(c.schema, "primary-color"), c.own);

    // A colour of ours is sent as before.
    ASSERT_TRUE(backend->showWallpaper(makeRequest(Center)));
    ++n;
    EXPECT_EQ(get(c.schema, "primary-color"), "'#0080ff'");
    EXPECT_EQ(get(c.schema, "color-shading-type"), "'solid'");
  }
}

// The layer as the engine drives it: nothing in the store's Control Panel\Colors (as on every
// fresh system) leaves GNOME's colour alone; a stored colour is sent.
TEST_F(GSettingsTest, TheStoresColourOrNoneReachesGnome) {
  constexpr const char* kSchema = "org.gnome.desktop.background";
  set(kSchema, "primary-color", "'#3a6ea5'");
  RegistryStore store(base_ + QStringLiteral("/registry.db"));
  EngineDesktop desktop(
      makeBackend(BackendKind::Gnome, {}),
      [] {
        return ScreenInfo{16, 12, {}};
      },
      store);
  desktop.setWallpaper(file_, WallpaperStyle::Position, 2, 1);
  EXPECT_EQ(get(kSchema, "picture-uri"), shownUri(1));
  EXPECT_EQ(get(kSchema, "primary-color"), "'#3a6ea5'");
  const imaging::Bitmap shown = imaging::readImage(
      (base_ + QStringLiteral("/Mein Ördner/Shown/Scenerist Wallpaper 1.bmp")).toStdString());
  ASSERT_EQ(shown.width(), 16u);
  EXPECT_EQ(shown.row(0)[0], 0xa5);  // the frame in GNOME's colour (blue, green, red)
  EXPECT_EQ(shown.row(0)[1], 0x6e);
  EXPECT_EQ(shown.row(0)[2], 0x3a);
  desktop.clearWallpaper();
  EXPECT_EQ(get(kSchema, "picture-options"), "'none'");
  EXPECT_EQ(get(kSchema, "primary-color"), "'#3a6ea5'");

  {
    RegistryKey reg(store);
    ASSERT_TRUE(reg.openKey("Control Panel\\Colors", true));
    reg.writeString("Background", "255 128 0");
  }
  desktop.setWallpaper(file_, WallpaperStyle::Center, 0, 0);
  EXPECT_EQ(get(kSchema, "primary-color"), "'#ff8000'");
  EXPECT_EQ(get(kSchema, "color-shading-type"), "'solid'");
}

TEST_F(GSettingsTest, HidingIconsRestoresTheDesktopsOwnValue) {
  const struct {
    BackendKind kind;
    const char* schema;
    const char* key;
    const char* own;
    const char* hidden;
  } cases[] = {
      {BackendKind::Cinnamon, "org.nemo.desktop", "desktop-layout", "'false::true'",
       "'false::false'"},
      {BackendKind::Mate, "org.mate.background", "show-desktop-icons", "true", "false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    set(c.schema, c.key, c.own);
    auto backend = makeBackend(c.kind, {});
    ASSERT_TRUE(backend->hasIconSwitch());
    ASSERT_TRUE(backend->hideIcons());
    EXPECT_EQ(get(c.schema, c.key), c.hidden);
    // A later run restores what this one hid.
    auto later = makeBackend(c.kind, {});
    ASSERT_TRUE(later->showIcons());
    EXPECT_EQ(get(c.schema, c.key), c.own);
    // Toggling twice more leaves them visible.
    ASSERT_TRUE(later->hideIcons());
    ASSERT_TRUE(later->showIcons());
    EXPECT_EQ(get(c.schema, c.key), c.own);
  }
}

TEST_F(GSettingsTest, IconsHiddenBeforeUsAreShownByShowing) {
  set("org.mate.background", "show-desktop-icons", "false");
  auto mate = makeBackend(BackendKind::Mate, {});
  ASSERT_TRUE(mate->hideIcons());
  ASSERT_TRUE(mate->showIcons());
  EXPECT_EQ(get("org.mate.background", "show-desktop-icons"), "true");
}

TEST_F(GSettingsTest, BudgieWithoutItsIconSchemaHasNoSwitch) {
  auto budgie = makeBackend(BackendKind::Budgie, {});
  EXPECT_TRUE(budgie->available());
  EXPECT_FALSE(budgie->hasIconSwitch());
  EXPECT_FALSE(budgie->hideIcons());
}

// The user database turned into a folder: dconf's service then fails every write while the
// writer's set and sync report nothing, as a store that does not take the value.
class RefusingStore {
 public:
  RefusingStore() {
    user_ = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "dconf" / "user";
    std::filesystem::rename(user_, kept(), error_);
    std::filesystem::create_directories(user_, error_);
  }
  ~RefusingStore() {
    std::filesystem::remove(user_, error_);
    std::filesystem::rename(kept(), user_, error_);
  }

 private:
  std::filesystem::path kept() const { return user_.string() + ".kept"; }
  std::filesystem::path user_;
  std::error_code error_;
};

// The keys read back after the sync: what nobody touched, what a second program wrote between
// our change and the read-back, and what a store that refused the write kept.
TEST_F(GSettingsTest, ReadBackFindsWhatTheStoreKept) {
  constexpr const char* kSchema = "org.gnome.desktop.background";
  const QString ours = base_ + QStringLiteral("/Mein Ördner/");
  enum class Between { Nobody, SecondProgram, RefusingStore };
  const struct {
    BackendKind kind;
    Between between;
    const char* failure;  // in the read-back's text; empty when kept
    bool replaced;        // another program's picture shows afterwards
  } cases[] = {
      {BackendKind::Gnome, Between::Nobody, "", false},
      {BackendKind::Gnome, Between::SecondProgram, "picture-uri is \"file:///elsewhere/x.png\"",
       true},
      {BackendKind::Mate, Between::SecondProgram, "picture-filename is \"/elsewhere/x.png\"", true},
      // The store kept the second program's picture of the case before.
      {BackendKind::Gnome, Between::RefusingStore, "GNOME did not keep the wallpaper", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.between));
    auto backend = makeBackend(c.kind, {});
    const bool mate = c.kind == BackendKind::Mate;
    std::optional<RefusingStore> refusing;
    if (c.between == Between::RefusingStore) refusing.emplace();
    ASSERT_TRUE(backend->showWallpaper(makeRequest(Fit))) << "the writer saw no failure";
    if (c.between == Between::SecondProgram)
      set(mate ? "org.mate.background" : kSchema, mate ? "picture-filename" : "picture-uri",
          mate ? "/elsewhere/x.png" : "file:///elsewhere/x.png");
    const QString failure = backend->checkLastChange();
    if (*c.failure == '\0') {
      EXPECT_EQ(failure, QString());
    } else {
      EXPECT_TRUE(failure.contains(QString::fromUtf8(c.failure))) << failure.toStdString();
    }
    refusing.reset();
    EXPECT_EQ(!backend->replacedBy(ours).isEmpty(), c.replaced);
    if (c.replaced) EXPECT_TRUE(backend->replacedBy(ours).endsWith("/elsewhere/x.png"));
  }
  // A clear is ours too: no picture shows, whoever's the key names.
  auto gnome = makeBackend(BackendKind::Gnome, {});
  ASSERT_TRUE(gnome->clearWallpaper(std::nullopt));
  EXPECT_EQ(gnome->checkLastChange(), QString());
  EXPECT_EQ(gnome->replacedBy(ours), QString());
}

// The lock screen where the installed schemas give it a picture of its own, and why not
// elsewhere.
TEST_F(GSettingsTest, LockScreenTakesThePictureWhereTheDesktopHasKeysForIt) {
  const struct {
    const char* desktop;
    const char* reason;  // in the text; empty when it can
  } cases[] = {
      {"GNOME", ""},
      {"Budgie:GNOME", ""},
      {"X-Cinnamon", "shows the desktop's"},
      {"MATE", "shows the desktop's"},
      {"XFCE", "takes no picture from other programs"},
      {"", "No desktop was found"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    QProcessEnvironment env;
    if (*c.desktop) env.insert("XDG_CURRENT_DESKTOP", c.desktop);
    auto lock = sessionLockScreen(env);
    const QString reason = lock->unavailableReason();
    if (*c.reason != '\0') {
      EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
      EXPECT_EQ(lock->show(makeRequest(Tile)), reason);
      continue;
    }
    ASSERT_EQ(reason, QString());
    ASSERT_EQ(lock->show(makeRequest(Tile)), QString());
    EXPECT_EQ(get("org.gnome.desktop.screensaver", "picture-uri"),
              "'file://" + base_.toStdString() +
                  "/Mein%20%C3%96rdner/Shown/Scenerist%20Lock%20Screen%20" + std::to_string(++n) +
                  ".bmp'");
    EXPECT_EQ(get("org.gnome.desktop.screensaver", "picture-options"), "'wallpaper'");
  }
  // The desktop's own shown pictures are not touched by the lock screen's.
  EXPECT_FALSE(QFileInfo::exists(base_ + "/Mein Ördner/Shown/Scenerist Wallpaper 1.bmp"));
  // A store that takes nothing: the read-back says so.
  QProcessEnvironment gnome;
  gnome.insert("XDG_CURRENT_DESKTOP", "GNOME");
  auto lock = sessionLockScreen(gnome);
  RefusingStore refusing;
  EXPECT_TRUE(lock->show(makeRequest(Center)).contains("did not keep the picture"));
}

}  // namespace
}  // namespace scenerist::desktop
