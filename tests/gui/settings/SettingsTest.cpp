// The settings record read from and written to the store, as a table of stored keys.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <variant>
#include <vector>

#include "session/Settings.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

// Checks how the settings record travels to and from the registry store. A key is described as an
// ordered list of names and typed values; small helpers derive variants of the full key, the
// fixture writes them into a fresh store, and the result of loadConfig() is compared with an
// expected record. The order matters because loading stops at a missing number or a value of the
// wrong type, and later fields then keep their defaults. The remaining tests cover what saving
// writes or leaves alone, and how style and tile combine.
struct Expand {
  const char* text;
};
// An empty tag: store() writes two fixed bytes for it, since the cases need the type and not the
// contents.
struct Binary {};
using StoredValue = std::variant<int32_t, const char*, Expand, Binary>;
// The alternative held in value decides which registry type store() writes. Expand wraps its text
// because a bare const char* already means an ordinary string.
struct Stored {
  const char* name;
  StoredValue value;
};

// Every value, in the order the record is read, each differing from its default.
std::vector<Stored> fullKey() {
  // firstOf() cuts this list from the end, so the order is part of the cases.
  // WallpaperByDesktopProgram and LockScreenPicture are not in it; the cases that need them append
  // them.
  return {{"ChangeOnStartup", 1},
          {"AutoClose", 1},
          {"SelectRandom", 1},
          {"Cycle", 1},
          {"HideDesktopIcons", 1},
          {"ShowPaths", 1},
          {"CycleHours", 3},
          {"CycleMins", 45},
          {"SuppressDuringScreenSaver", 1},
          {"DefaultStyle", 3},
          {"DefaultXPos", -20},
          {"DefaultYPos", 640},
          {"DefaultTile", 1},
          {"PlayWave", 1},
          {"WaveFile", "/usr/share/sounds/ding.wav"},
          {"RemoveInvalidImages", 1},
          {"TrashInvalidImages", 1},
          {"StretchFilter", 2},
          {"AfterChangeCommand", "notify-send 'New wallpaper'"},
          {"KeepInTray", 1}};
}

// Must mirror fullKey() field by field, so change the two together. DefaultStyle 3 there is
// WallpaperStyle::Position here.
Settings fullRecord() {
  Settings r;
  r.changeOnStartup = r.autoClose = r.selectRandom = r.cycle = r.hideDesktopIcons = true;
  r.showPaths = r.suppressDuringScreenSaver = r.defaultTile = r.playWave = true;
  r.removeInvalidImages = r.trashInvalidImages = r.keepInTray = true;
  r.cycleHours = 3;
  r.cycleMins = 45;
  r.defaultStyle = WallpaperStyle::Position;
  r.defaultXPos = -20;
  r.defaultYPos = 640;
  r.waveFile = "/usr/share/sounds/ding.wav";
  r.stretchFilter = 2;
  r.afterChangeCommand = "notify-send 'New wallpaper'";
  return r;
}

// Works on its own copy of the key. The names are compared as QString because comparing the char
// pointers would compare addresses.
std::vector<Stored> without(std::vector<Stored> key, const char* name) {
  std::erase_if(key, [&](const Stored& s) { return QString(s.name) == name; });
  return key;
}

// Replaces the value in place and so keeps its position. A name that is not in the key changes
// nothing, and a misspelt one would silently test the full key.
std::vector<Stored> with(std::vector<Stored> key, const char* name, StoredValue value) {
  for (Stored& s : key)
    if (QString(s.name) == name) s.value = value;
  return key;
}

// n must not exceed the key's size, or resize() would append entries whose name is null.
std::vector<Stored> firstOf(std::vector<Stored> key, size_t n) {
  key.resize(n);
  return key;
}

// Starts from the defaults, so a case spells out just the fields that differ from them.
Settings Record(const std::function<void(Settings&)>& change) {
  Settings r;
  change(r);
  return r;
}

// The full record's fields up to and including showPaths, the rest at defaults.
Settings firstSixRead() {
  return Record([](Settings& r) {
    r.changeOnStartup = r.autoClose = r.selectRandom = r.cycle = r.hideDesktopIcons = true;
    r.showPaths = true;
  });
}

// keyExists tells a missing key from an empty one: when false, store() is not called at all; when
// true with an empty list, the key is created without values.
struct LoadCase {
  const char* what;
  bool keyExists;
  std::vector<Stored> key;
  Settings expected;
};

std::vector<LoadCase> loadCases() {
  const Settings full = fullRecord();
  // Copies the full record at each call, so one case's change does not leak into the next.
  auto fullWith = [&](const std::function<void(Settings&)>& change) {
    Settings r = full;
    change(r);
    return r;
  };
  return {
      {"no key: defaults, DefaultStyle is Fit to Screen", false, {}, Settings{}},
      {"empty key: defaults", true, {}, Settings{}},
      {"every value read", true, fullKey(), full},
      {"only the first five values", true, firstOf(fullKey(), 5), Record([](Settings& r) {
         r.changeOnStartup = r.autoClose = r.selectRandom = r.cycle = r.hideDesktopIcons = true;
       })},
      {"CycleHours missing hides every later value", true, without(fullKey(), "CycleHours"),
       firstSixRead()},
      {"a number stored as text ends the block", true, with(fullKey(), "CycleHours", "3"),
       firstSixRead()},
      {"binary where a number belongs ends the block", true,
       with(fullKey(), "CycleHours", Binary{}), firstSixRead()},
      {"WaveFile missing reads as empty and the rest goes on", true, without(fullKey(), "WaveFile"),
       fullWith([](Settings& r) { r.waveFile.clear(); })},
      {"WaveFile as a number ends the block", true, with(fullKey(), "WaveFile", 7),
       fullWith([](Settings& r) {
         // The value of the wrong type and everything read after it fall back to defaults, while
         // the fields before it stay loaded. A missing WaveFile, in the case above, costs only its
         // own field.
         r.waveFile.clear();
         r.removeInvalidImages = r.trashInvalidImages = false;
         r.stretchFilter = 0;
         r.afterChangeCommand.clear();
         r.keepInTray = false;
       })},
      {"expandable WaveFile taken as stored", true,
       with(fullKey(), "WaveFile", Expand{"%SystemRoot%\\Media\\ding.wav"}),
       fullWith([](Settings& r) { r.waveFile = "%SystemRoot%\\Media\\ding.wav"; })},
      {"StretchFilter missing: the last field at its default", true,
       without(fullKey(), "StretchFilter"), fullWith([](Settings& r) {
         // AfterChangeCommand and KeepInTray are still stored here, but reading ends before it
         // reaches them.
         r.stretchFilter = 0;
         r.afterChangeCommand.clear();
         r.keepInTray = false;
       })},
      {"a store from before AfterChangeCommand loads every older value", true,
       firstOf(fullKey(), fullKey().size() - 2), fullWith([](Settings& r) {
         // The full key has 20 values; dropping two leaves 18, up to and including StretchFilter.
         r.afterChangeCommand.clear();
         r.keepInTray = false;
       })},
      {"a store from before KeepInTray loads every older value", true,
       without(fullKey(), "KeepInTray"), fullWith([](Settings& r) { r.keepInTray = false; })},
      {"the desktop's wallpaper program chosen", true,
       [] {
         auto key = fullKey();
         key.push_back({"WallpaperByDesktopProgram", 1});
         return key;
       }(),
       fullWith([](Settings& r) { r.wallpaperByDesktopProgram = true; })},
      {"the lock screen following the desktop", true,
       [] {
         auto key = fullKey();
         // Stored explicitly as 0 so that it is present ahead of LockScreenPicture; in the cases
         // above, a missing number keeps later values from being read.
         key.push_back({"WallpaperByDesktopProgram", 0});
         key.push_back({"LockScreenPicture", 1});
         return key;
       }(),
       fullWith([](Settings& r) { r.lockScreenPicture = true; })},
      {"low 16 bits of the cycle period", true,
       with(with(fullKey(), "CycleHours", 70000), "CycleMins", -1), fullWith([](Settings& r) {
         // 70000 - 65536 = 4464, and the low 16 bits of -1 are all set, which gives 65535.
         r.cycleHours = 4464;
         r.cycleMins = 65535;
       })},
      {"low 8 bits of style and filter, kept out of range", true,
       with(with(fullKey(), "DefaultStyle", 0x107), "StretchFilter", 9), fullWith([](Settings& r) {
         // 0x107 is 263, whose low byte is 7. Loading does not check the range; getDefaultStyle()
         // turns such a style into Fit later.
         r.defaultStyle = static_cast<WallpaperStyle>(7);
         r.stretchFilter = 9;
       })},
      {"negative style keeps its low byte", true, with(fullKey(), "DefaultStyle", -1),
       fullWith([](Settings& r) { r.defaultStyle = static_cast<WallpaperStyle>(255); })},
      {"positions are signed 32-bit", true,
       with(with(fullKey(), "DefaultXPos", INT32_MIN), "DefaultYPos", INT32_MAX),
       fullWith([](Settings& r) {
         r.defaultXPos = INT32_MIN;
         r.defaultYPos = INT32_MAX;
       })},
      {"any non-zero number is true, zero false", true,
       with(with(fullKey(), "ChangeOnStartup", 2), "AutoClose", 0),
       fullWith([](Settings& r) { r.autoClose = false; })},
      {"a Boolean stored as -1 is true", true, with(fullKey(), "Cycle", -1), full},
  };
}

class ConfigRecTest : public ::testing::Test {
 protected:
  void SetUp() override { newStore(); }

  // Gives each load case a store without the values of the case before. The old store is destroyed
  // here, so no RegistryKey may still refer to it.
  void newStore() {
    store_ = std::make_unique<RegistryStore>(
        QString::fromStdString(test::makeTempDir("settings") + "/registry.db"));
  }

  void store(const std::vector<Stored>& key) {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey(kOptionsKey, true));
    for (const Stored& s : key) {
      const QString name = s.name;
      // The variant holds one alternative at a time, so just one of these four writes runs for
      // each value.
      if (auto n = std::get_if<int32_t>(&s.value)) reg.writeInteger(name, *n);
      if (auto t = std::get_if<const char*>(&s.value)) reg.writeString(name, *t);
      if (auto e = std::get_if<Expand>(&s.value)) reg.writeExpandString(name, e->text);
      if (std::holds_alternative<Binary>(s.value)) reg.writeBinaryData(name, "\x01\x02");
    }
  }

  int32_t storedNumber(const char* name) {
    RegistryKey reg(*store_);
    // EXPECT and not ASSERT, because a fatal assertion can be used only in functions that return
    // void.
    EXPECT_TRUE(reg.openKeyReadOnly(kOptionsKey));
    return reg.readInteger(name);
  }

  std::unique_ptr<RegistryStore> store_;
};

TEST_F(ConfigRecTest, LoadsStoredKeys) {
  for (const LoadCase& c : loadCases()) {
    SCOPED_TRACE(c.what);
    newStore();
    if (c.keyExists) store(c.key);
    Settings loaded = fullRecord();  // loading must reset every field first
    loadConfig(loaded, *store_);
    EXPECT_EQ(loaded, c.expected);
  }
}

TEST_F(ConfigRecTest, SaveWritesEveryValueInItsOrderAndLoadsBack) {
  Settings saved = fullRecord();
  // 65535 fills all 16 bits of the period and 200 needs the top bit of the style's byte, so a
  // narrower or signed conversion would show in the round trip.
  saved.cycleHours = 65535;
  saved.defaultStyle = static_cast<WallpaperStyle>(200);
  saveConfig(saved, *store_);
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKeyReadOnly(kOptionsKey));
  // The writing order differs from the reading order in fullKey(): SuppressDuringScreenSaver comes
  // before CycleHours, and DefaultTile before DefaultStyle. Loading still works because values are
  // found by name.
  EXPECT_EQ(
      reg.getValueNames(),
      QStringList({"ChangeOnStartup", "AutoClose", "SelectRandom", "Cycle", "HideDesktopIcons",
                   "ShowPaths", "SuppressDuringScreenSaver", "CycleHours", "CycleMins",
                   "DefaultTile", "DefaultStyle", "DefaultXPos", "DefaultYPos", "PlayWave",
                   "WaveFile", "RemoveInvalidImages", "TrashInvalidImages", "StretchFilter",
                   "AfterChangeCommand", "KeepInTray", "WallpaperByDesktopProgram",
                   "LockScreenPicture"}));
  EXPECT_EQ(reg.getDataType("WaveFile"), RegType::String);
  EXPECT_EQ(reg.getDataType("CycleHours"), RegType::DWord);
  Settings loaded;
  loadConfig(loaded, *store_);
  EXPECT_EQ(loaded, saved);
}

TEST_F(ConfigRecTest, BooleanStoredAsTwoIsWrittenBackAsOne) {
  store(with(fullKey(), "PlayWave", 2));
  Settings config;
  loadConfig(config, *store_);
  EXPECT_TRUE(config.playWave);
  saveConfig(config, *store_);
  EXPECT_EQ(storedNumber("PlayWave"), 1);
}

TEST_F(ConfigRecTest, SaveKeepsTheKeysOtherValues) {
  // Cycle starts at 1 and must end at 0, the default, which proves that the save took place while
  // SomethingElse survived it.
  store({{"SomethingElse", 5}, {"Cycle", 1}});
  saveConfig(Settings{}, *store_);
  EXPECT_EQ(storedNumber("SomethingElse"), 5);
  EXPECT_EQ(storedNumber("Cycle"), 0);
}

TEST_F(ConfigRecTest, HideDesktopIconsIsWrittenAlone) {
  Settings config;
  config.hideDesktopIcons = true;
  // Set as well, so that a save writing more than the one value would show in the list of names.
  config.cycle = true;
  saveHideDesktopIcons(config, *store_);
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKeyReadOnly(kOptionsKey));
  EXPECT_EQ(reg.getValueNames(), QStringList{"HideDesktopIcons"});
  EXPECT_EQ(reg.readInteger("HideDesktopIcons"), 1);
}

// The tile flag matters for style 3 alone in this table, where it turns Position into
// PositionTile. Style 0 is Tile with or without it, and the numbers 5, 7 and 255 come out as Fit.
TEST(GetDefaultStyle, FromStyleAndTile) {
  struct {
    int style;
    bool tile;
    WallpaperStyle expected;
  } const cases[] = {
      {0, false, WallpaperStyle::Tile},        {0, true, WallpaperStyle::Tile},
      {1, true, WallpaperStyle::Center},       {2, false, WallpaperStyle::Fit},
      {2, true, WallpaperStyle::Fit},          {3, false, WallpaperStyle::Position},
      {3, true, WallpaperStyle::PositionTile}, {4, true, WallpaperStyle::AutoFit},
      {5, false, WallpaperStyle::Fit},         {5, true, WallpaperStyle::Fit},
      {7, true, WallpaperStyle::Fit},          {255, false, WallpaperStyle::Fit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " tile " << c.tile);
    Settings config;
    config.defaultStyle = static_cast<WallpaperStyle>(c.style);
    config.defaultTile = c.tile;
    EXPECT_EQ(getDefaultStyle(config), c.expected);
  }
}

}  // namespace
}  // namespace scenerist
