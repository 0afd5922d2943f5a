// The settings record read from and written to the store, as a table of stored keys.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <variant>
#include <vector>

#include "shell/ConfigRec.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

// Checks how a TConfigRec is loaded from and saved to the options key of a registry store, and how
// a style number and the tile flag give a wallpaper style. FullKey and FullRecord hold the same
// settings as stored values and as a record; LoadCases alters copies of both, pairing each stored
// key with the record it must load as. The fixture gives each test a store in its own temporary
// folder, fills it through Store and reads numbers back through StoredNumber. Loading follows a
// fixed order and stops at the first missing or mistyped number, so many cases probe what lies
// behind that point.
struct Expand {
  // A wrapper of its own keeps this text apart from a plain const char* in the variant, so Store
  // can write it with the expandable type.
  const char* text;
};
// Carries no data: it only marks the type, and Store writes the same two bytes for each such
// entry.
struct Binary {};
using StoredValue = std::variant<int32_t, const char*, Expand, Binary>;
// One value to put under the options key; the type held by the variant decides which registry type
// Store writes.
struct Stored {
  const char* name;
  StoredValue value;
};

// Every value, in the order the record is read, each differing from its default.
std::vector<Stored> FullKey() {
  // The order matters: FirstOf cuts this list by position, and the cases that end the block rely
  // on which names come after the broken one. Booleans are given as 1 because the store holds them
  // as numbers.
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
          {"StretchFilter", 2}};
}

// The record that FullKey must load as, so a change to one list needs the same change in the
// other. It also serves as the dirty starting value in LoadsStoredKeys, which works because its
// fields differ from the defaults.
TConfigRec FullRecord() {
  TConfigRec r;
  r.ChangeOnStartup = r.AutoClose = r.SelectRandom = r.Cycle = r.HideDesktopIcons = true;
  r.ShowPaths = r.SuppressDuringScreenSaver = r.DefaultTile = r.PlayWave = true;
  r.RemoveInvalidImages = r.TrashInvalidImages = true;
  r.CycleHours = 3;
  r.CycleMins = 45;
  r.DefaultStyle = wpsPosition;
  r.DefaultXPos = -20;
  r.DefaultYPos = 640;
  r.WaveFile = "/usr/share/sounds/ding.wav";
  r.StretchFilter = 2;
  return r;
}

// Takes the key by value, so the caller's list stays whole and calls can be nested.
std::vector<Stored> Without(std::vector<Stored> key, const char* name) {
  std::erase_if(key, [&](const Stored& s) { return QString(s.name) == name; });
  return key;
}

// Replaces a value in place and so keeps the order. A name that is not in the list changes nothing
// and raises no error, so a misspelt name would leave the key as it was.
std::vector<Stored> With(std::vector<Stored> key, const char* name, StoredValue value) {
  for (Stored& s : key)
    if (QString(s.name) == name) s.value = value;
  return key;
}

// n must not exceed the list's length, since resize would otherwise append entries with a null
// name.
std::vector<Stored> FirstOf(std::vector<Stored> key, size_t n) {
  key.resize(n);
  return key;
}

// Starts from the defaults, so a case spells out only the fields that were read before loading
// stopped.
TConfigRec Record(const std::function<void(TConfigRec&)>& change) {
  TConfigRec r;
  change(r);
  return r;
}

// The full record's fields up to and including ShowPaths, the rest at defaults.
TConfigRec FirstSixRead() {
  return Record([](TConfigRec& r) {
    r.ChangeOnStartup = r.AutoClose = r.SelectRandom = r.Cycle = r.HideDesktopIcons = true;
    r.ShowPaths = true;
  });
}

// One row of the load table; the text in what becomes the trace shown when the row fails.
struct LoadCase {
  const char* what;
  // False leaves the options key uncreated and key unused; true with an empty list creates the key
  // without values. Both must load as the defaults.
  bool keyExists;
  std::vector<Stored> key;
  TConfigRec expected;
};

std::vector<LoadCase> LoadCases() {
  const TConfigRec full = FullRecord();
  // Counterpart of Record that starts from the full record, for cases where only a few fields
  // differ from a complete load. Each call changes its own copy, so rows don't affect each other.
  auto fullWith = [&](const std::function<void(TConfigRec&)>& change) {
    TConfigRec r = full;
    change(r);
    return r;
  };
  return {
      {"no key: defaults, DefaultStyle is Fit to Screen", false, {}, TConfigRec{}},
      {"empty key: defaults", true, {}, TConfigRec{}},
      {"every value read", true, FullKey(), full},
      {"only the first five values", true, FirstOf(FullKey(), 5), Record([](TConfigRec& r) {
         // ShowPaths is the sixth value and is missing here, so it and the fields after it stay at
         // their defaults.
         r.ChangeOnStartup = r.AutoClose = r.SelectRandom = r.Cycle = r.HideDesktopIcons = true;
       })},
      {"CycleHours missing hides every later value", true, Without(FullKey(), "CycleHours"),
       FirstSixRead()},
      {"a number stored as text ends the block", true, With(FullKey(), "CycleHours", "3"),
       FirstSixRead()},
      {"binary where a number belongs ends the block", true,
       With(FullKey(), "CycleHours", Binary{}), FirstSixRead()},
      {"WaveFile missing reads as empty and the rest goes on", true, Without(FullKey(), "WaveFile"),
       fullWith([](TConfigRec& r) { r.WaveFile.clear(); })},
      {"WaveFile as a number ends the block", true, With(FullKey(), "WaveFile", 7),
       fullWith([](TConfigRec& r) {
         // A number in place of text ends the block, unlike a missing WaveFile, which reads as
         // empty and lets the later values through. PlayWave comes earlier in the order and
         // therefore stays true.
         r.WaveFile.clear();
         r.RemoveInvalidImages = r.TrashInvalidImages = false;
         r.StretchFilter = 0;
       })},
      {"expandable WaveFile taken as stored", true,
       With(FullKey(), "WaveFile", Expand{"%SystemRoot%\\Media\\ding.wav"}),
       fullWith([](TConfigRec& r) { r.WaveFile = "%SystemRoot%\\Media\\ding.wav"; })},
      {"StretchFilter missing: the last field at its default", true,
       Without(FullKey(), "StretchFilter"), fullWith([](TConfigRec& r) { r.StretchFilter = 0; })},
      {"low 16 bits of the cycle period", true,
       With(With(FullKey(), "CycleHours", 70000), "CycleMins", -1), fullWith([](TConfigRec& r) {
         // 70000 - 65536 = 4464, and -1 has its low 16 bits all set, which gives 65535.
         r.CycleHours = 4464;
         r.CycleMins = 65535;
       })},
      {"low 8 bits of style and filter, kept out of range", true,
       With(With(FullKey(), "DefaultStyle", 0x107), "StretchFilter", 9),
       fullWith([](TConfigRec& r) {
         // 0x107 keeps only its low byte, 7. Neither 7 nor the filter's 9 is replaced by a default
         // on loading; GetDefaultStyle is what later maps an unknown style to stretching.
         r.DefaultStyle = static_cast<TWallpaperStyle>(7);
         r.StretchFilter = 9;
       })},
      {"negative style keeps its low byte", true, With(FullKey(), "DefaultStyle", -1),
       fullWith([](TConfigRec& r) { r.DefaultStyle = static_cast<TWallpaperStyle>(255); })},
      {"positions are signed 32-bit", true,
       With(With(FullKey(), "DefaultXPos", INT32_MIN), "DefaultYPos", INT32_MAX),
       fullWith([](TConfigRec& r) {
         // The two ends of the range show that positions are not cut to 16 bits like the cycle
         // period.
         r.DefaultXPos = INT32_MIN;
         r.DefaultYPos = INT32_MAX;
       })},
      {"any non-zero number is true, zero false", true,
       With(With(FullKey(), "ChangeOnStartup", 2), "AutoClose", 0),
       fullWith([](TConfigRec& r) { r.AutoClose = false; })},
      {"a Boolean stored as -1 is true", true, With(FullKey(), "Cycle", -1), full},
  };
}

class ConfigRecTest : public ::testing::Test {
 protected:
  void SetUp() override { NewStore(); }
  // The default store is a plain pointer to store_, which the fixture destroys after TearDown, so
  // it must be cleared here or it would dangle into the next test.
  void TearDown() override { RegistryStore::SetDefault(nullptr); }

  // Each call makes a new temporary folder, so replacing the store also drops what was stored
  // before.
  void NewStore() {
    store_ = std::make_unique<RegistryStore>(
        QString::fromStdString(test::MakeTempDir("settings") + "/registry.db"));
  }

  // Opens the key with creation allowed, so even an empty list leaves an existing key. A failed
  // ASSERT here returns from this helper only, and the calling test goes on.
  void Store(const std::vector<Stored>& key) {
    TRegistry reg(*store_);
    ASSERT_TRUE(reg.OpenKey(kOptionsKey, true));
    for (const Stored& s : key) {
      const QString name = s.name;
      if (auto n = std::get_if<int32_t>(&s.value)) reg.WriteInteger(name, *n);
      if (auto t = std::get_if<const char*>(&s.value)) reg.WriteString(name, *t);
      if (auto e = std::get_if<Expand>(&s.value)) reg.WriteExpandString(name, e->text);
      if (std::holds_alternative<Binary>(s.value)) reg.WriteBinaryData(name, "\x01\x02");
    }
  }

  // Uses EXPECT rather than ASSERT because ASSERT's bare return doesn't compile in a function that
  // returns a value.
  int32_t StoredNumber(const char* name) {
    TRegistry reg(*store_);
    EXPECT_TRUE(reg.OpenKeyReadOnly(kOptionsKey));
    return reg.ReadInteger(name);
  }

  std::unique_ptr<RegistryStore> store_;
};

TEST_F(ConfigRecTest, LoadsStoredKeys) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.what);
    // A fresh store per row keeps values of the last row from filling gaps in this one.
    NewStore();
    if (c.keyExists) Store(c.key);
    TConfigRec loaded = FullRecord();  // loading must reset every field first
    LoadConfig(loaded, *store_);
    EXPECT_EQ(loaded, c.expected);
  }
}

TEST_F(ConfigRecTest, SaveWritesEveryValueInItsOrderAndLoadsBack) {
  TConfigRec saved = FullRecord();
  // 65535 is the largest period that survives the cut to 16 bits, and 200 is a style without a
  // name that still fits in 8 bits, so both must come back unchanged.
  saved.CycleHours = 65535;
  saved.DefaultStyle = static_cast<TWallpaperStyle>(200);
  SaveConfig(saved, *store_);
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kOptionsKey));
  // The order of writing differs from the order of reading in FullKey: SuppressDuringScreenSaver
  // comes before CycleHours, and DefaultTile before DefaultStyle. Loading goes by name, so the
  // round trip below still works.
  EXPECT_EQ(
      reg.GetValueNames(),
      QStringList({"ChangeOnStartup", "AutoClose", "SelectRandom", "Cycle", "HideDesktopIcons",
                   "ShowPaths", "SuppressDuringScreenSaver", "CycleHours", "CycleMins",
                   "DefaultTile", "DefaultStyle", "DefaultXPos", "DefaultYPos", "PlayWave",
                   "WaveFile", "RemoveInvalidImages", "TrashInvalidImages", "StretchFilter"}));
  EXPECT_EQ(reg.GetDataType("WaveFile"), RegType::String);
  EXPECT_EQ(reg.GetDataType("CycleHours"), RegType::DWord);
  TConfigRec loaded;
  LoadConfig(loaded, *store_);
  EXPECT_EQ(loaded, saved);
}

// Loading turns 2 into true, and saving writes true as 1, so the original number is not kept.
TEST_F(ConfigRecTest, BooleanStoredAsTwoIsWrittenBackAsOne) {
  Store(With(FullKey(), "PlayWave", 2));
  TConfigRec config;
  LoadConfig(config, *store_);
  EXPECT_TRUE(config.PlayWave);
  SaveConfig(config, *store_);
  EXPECT_EQ(StoredNumber("PlayWave"), 1);
}

TEST_F(ConfigRecTest, SaveKeepsTheKeysOtherValues) {
  // SomethingElse is no field of the record and must survive the save, while Cycle goes from 1 to
  // the default record's 0.
  Store({{"SomethingElse", 5}, {"Cycle", 1}});
  SaveConfig(TConfigRec{}, *store_);
  EXPECT_EQ(StoredNumber("SomethingElse"), 5);
  EXPECT_EQ(StoredNumber("Cycle"), 0);
}

TEST_F(ConfigRecTest, HideDesktopIconsIsWrittenAlone) {
  TConfigRec config;
  config.HideDesktopIcons = true;
  // Set so that a save of the whole record would show up as further names in the list checked
  // below.
  config.Cycle = true;
  SaveHideDesktopIcons(config, *store_);
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kOptionsKey));
  EXPECT_EQ(reg.GetValueNames(), QStringList{"HideDesktopIcons"});
  EXPECT_EQ(reg.ReadInteger("HideDesktopIcons"), 1);
}

TEST_F(ConfigRecTest, GlobalRecordUsesTheDefaultStore) {
  RegistryStore::SetDefault(store_.get());
  // Only ChangeOnStartup is stored, so Cycle can become false only if loading resets the global
  // record.
  Store(FirstOf(FullKey(), 1));
  Config.Cycle = true;
  LoadConfig();
  EXPECT_TRUE(Config.ChangeOnStartup);
  EXPECT_FALSE(Config.Cycle);
  Config.HideDesktopIcons = true;
  SaveHideDesktopIcons();
  EXPECT_EQ(StoredNumber("HideDesktopIcons"), 1);
}

// The tile flag matters for style 3 alone, where it picks wpsPositionTile over wpsPosition.
// Numbers above 4 fall back to wpsStretch, including 255, the value a stored -1 loads as.
TEST(GetDefaultStyle, FromStyleAndTile) {
  struct {
    int style;
    bool tile;
    TWallpaperStyle expected;
  } const cases[] = {
      {0, false, wpsTile},        {0, true, wpsTile},         {1, true, wpsCenter},
      {2, false, wpsStretch},     {2, true, wpsStretch},      {3, false, wpsPosition},
      {3, true, wpsPositionTile}, {4, true, wpsStretchRatio}, {5, false, wpsStretch},
      {5, true, wpsStretch},      {7, true, wpsStretch},      {255, false, wpsStretch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " tile " << c.tile);
    TConfigRec config;
    config.DefaultStyle = static_cast<TWallpaperStyle>(c.style);
    config.DefaultTile = c.tile;
    EXPECT_EQ(GetDefaultStyle(config), c.expected);
  }
}

}  // namespace
}  // namespace scenerist
