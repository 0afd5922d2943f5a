// The engine's stored state: layout, value format, malformed values and the module's life.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

#include "engine/EngineFixture.h"
#include "engine/WallpaperEngine.h"

namespace scenerist {
namespace {

using test::EngineFixture;
using StorageTest = EngineFixture;

// Checks WallpaperEngine's stored state through the real load and save paths, using the key store
// behind store_. Tests work in two directions: some seed raw values with writeStrings and build an
// engine to see what it loads, others fill an engine and compare the raw values it leaves. An
// engine loads when it is constructed and saves when it is destroyed, so the inner braces matter:
// raw values are read only after the block has ended the writing engine. A second engine on the
// same store then shows the round trip.
const QString kRoot = QStringLiteral("Software\\Scenerist");
const QString kLists = QStringLiteral("Software\\Scenerist\\Wallpapers");

// Pads the index with zeros to seven digits, so fileNames(2) gives File0000000 and File0000001,
// and a count of 0 gives an empty list. The result is compared as a whole list, so the order of
// the stored names counts as well as their number.
QStringList fileNames(int count) {
  QStringList names;
  for (int i = 0; i < count; ++i) names << QStringLiteral("File%1").arg(i, 7, 10, QChar('0'));
  return names;
}

TEST_F(StorageTest, FirstRunWithNoKeyGivesAnEmptyStateAndCreatesNothing) {
  {
    WallpaperEngine w(*store_);
    EXPECT_EQ(w.currentWallpaper, "");
    EXPECT_EQ(w.previousWallpaper, "");
    EXPECT_EQ(w.currentListName, "");
    EXPECT_EQ(w.count(), 0);
    // Has to be checked while the engine is still alive: loading must not create the key, but the
    // save at the end of the block does.
    EXPECT_FALSE(keyExists(kRoot));
  }
  // Ending saves the (empty) state.
  EXPECT_EQ(readString(kRoot + "\\CurrentWallpaperList", "List"), "");
  EXPECT_EQ(valueNames(kLists), QStringList());
}

TEST_F(StorageTest, LayoutAndValueTextAsStored) {
  {
    WallpaperEngine w(*store_);
    w.currentWallpaper = "/p/cur.jpg";
    w.previousWallpaper = "/p/prev.jpg";
    // The comma in this path must not split the value when it is read back, which is why the
    // stored path stands in double quotes.
    w.add(R"(C:\Pictures\Lake, evening.jpg)", WallpaperStyle::Position, 120, 80);
    // Quotes inside the path are stored doubled. The origin is the largest 32-bit unsigned number
    // and must be written as 4294967295, not as -1.
    w.add(R"(/p/say "cheese".jpg)", WallpaperStyle::AutoFit, 0, 4294967295u);
  }
  EXPECT_EQ(readString(kRoot + "\\CurrentWallpaper", "Wallpaper"), "/p/cur.jpg");
  EXPECT_EQ(readString(kRoot + "\\PreviousWallpaper", "Wallpaper"), "/p/prev.jpg");
  // The list has no name, so the stored name is empty and the items lie directly in the list key
  // instead of in a subkey.
  EXPECT_EQ(readString(kRoot + "\\CurrentWallpaperList", "List"), "");
  EXPECT_EQ(valueNames(kLists), fileNames(2));
  EXPECT_EQ(readString(kLists, "File0000000"), R"("C:\Pictures\Lake, evening.jpg",3,120,80)");
  EXPECT_EQ(readString(kLists, "File0000001"), R"("/p/say ""cheese"".jpg",4,0,4294967295)");
}

TEST_F(StorageTest, PathsAndPlacementsSurviveSaveAndLoad) {
  // Each entry strains another part of the value format: commas, quotes in the middle and at the
  // end, non-ASCII letters, line breaks, outer blanks, a style number outside the named ones and
  // origins above the signed range. The two paths that differ only in letter case must stay two
  // items. The empty path must stay an item too, although a wholly empty value is skipped on load.
  const QList<WallpaperItem> items = {
      {R"(C:\My Pictures\Sea, dawn.jpg)", {WallpaperStyle::Position, 120, 80}},
      {R"(/home/u/a "quoted" name.png)", {WallpaperStyle::Tile, 0, 0}},
      {R"(/home/u/"")", {WallpaperStyle::Center, 1, 2}},
      {R"(/home/u/ends with quote")", {WallpaperStyle::Center, 1, 2}},
      {QStringLiteral("/home/u/Ärger – 日本 ñ.jpg"), {WallpaperStyle::Fit, 3, 4}},
      {QStringLiteral("/home/u/two\nlines\r\tand tab.jpg"),
       {WallpaperStyle::PositionTile, 2147483647, 7}},
      {QStringLiteral(" leading and trailing blanks "), {WallpaperStyle::AutoFit, 5, 6}},
      {QStringLiteral("/p/,,,"), {static_cast<WallpaperStyle>(200), 4294967295u, 2147483648u}},
      {QStringLiteral("/p/dup.jpg"), {WallpaperStyle::Tile, 0, 0}},
      {QStringLiteral("/P/DUP.JPG"), {WallpaperStyle::Center, 0, 0}},
      {QString(), {WallpaperStyle::Tile, 9, 9}},
  };
  {
    WallpaperEngine w(*store_);
    for (const auto& it : items)
      w.add(it.path, it.placement.style, it.placement.originX, it.placement.originY);
    w.currentWallpaper = items[1].path;
    w.previousWallpaper = items[5].path;
  }
  WallpaperEngine r(*store_);
  // Stops the test on a wrong count, because the loop uses the same index for the engine and for
  // the expected items; a longer loaded list would read past the end of items.
  ASSERT_EQ(r.count(), items.size());
  for (int i = 0; i < r.count(); ++i) {
    EXPECT_EQ(r.pathAt(i), items[i].path) << i;
    EXPECT_EQ(r.entryAt(i).style, items[i].placement.style) << i;
    EXPECT_EQ(r.entryAt(i).originX, items[i].placement.originX) << i;
    EXPECT_EQ(r.entryAt(i).originY, items[i].placement.originY) << i;
  }
  EXPECT_EQ(r.currentWallpaper, items[1].path);
  EXPECT_EQ(r.previousWallpaper, items[5].path);
}

TEST_F(StorageTest, ShorterListLeavesNoStaleValues) {
  {
    WallpaperEngine w(*store_);
    for (int i = 0; i < 13; ++i)
      w.add(QStringLiteral("/p/%1.jpg").arg(i), WallpaperStyle::Tile, 0, 0);
    // Saves the long list while the engine lives on, so that the second save, at the end of the
    // block, has to shrink a key that already holds 13 values.
    w.save();
    EXPECT_EQ(valueNames(kLists), fileNames(13));
    // Removing index 0 five times drops items 0 to 4, since the rest move down after each removal.
    // Items 5 to 12 remain, eight in all.
    for (int i = 0; i < 5; ++i) w.removeAt(0);
  }
  EXPECT_EQ(valueNames(kLists), fileNames(8));
  // Numbering starts again from zero on each save: item 12 now stands at 12 - 5 = 7, and the names
  // File0000008 to File0000012 must be gone.
  EXPECT_EQ(readString(kLists, "File0000007"), R"("/p/12.jpg",0,0,0)");
  WallpaperEngine r(*store_);
  ASSERT_EQ(r.count(), 8);
  EXPECT_EQ(r.pathAt(0), "/p/5.jpg");
}

// Whatever stood in the key before, a save must end with exactly the two new values in list order.
// The old contents cover fewer values, more values, a shuffled order, foreign names, another
// letter case and a subkey, for the unnamed list and for a named one.
TEST_F(StorageTest, SaveReplacesWhateverTheListKeyHeld) {
  const struct {
    const char* name;
    QString list;
    QStringList old;
    // Puts a subkey below the list's own key, which the save must remove along with the old
    // values.
    bool withSubkey;
  } cases[] = {
      {"ShorterOldList", "", {"File0000000"}, false},
      {"LongerOldList", "", {"File0000000", "File0000001", "File0000002"}, false},
      {"OutOfOrderAndForeignNames", "", {"File0000001", "File0000000", "Extra"}, false},
      {"OtherLetterCase", "", {"file0000000", "FILE0000001"}, false},
      {"NamedLongerOldList", "L", {"File0000000", "File0000001", "File0000002"}, false},
      {"NamedWithASubkey", "L", {"File0000000"}, true},
      {"NamedOtherLetterCase", "L", {"file0000000"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest runs SetUp and TearDown once for the whole test, so the loop restarts the fixture
    // itself to keep one case's keys out of the next. Ending on SetUp leaves a live fixture for
    // the closing TearDown.
    TearDown();
    SetUp();
    // The unnamed list lives in the list key itself, a named one in a subkey that bears its name.
    const QString key = c.list.isEmpty() ? kLists : kLists + "\\" + c.list;
    QList<QPair<QString, QString>> values;
    // Malformed, so that the engine starts with an empty list.
    for (const QString& n : c.old) values.append({n, R"("/old.jpg")"});
    writeStrings(key, values);
    if (c.withSubkey) writeStrings(key + "\\Sub", {{"x", "y"}});
    {
      WallpaperEngine w(*store_);
      // Set after construction, so the name plays no part in loading; it only decides which key
      // the save at the end of the block writes.
      w.currentListName = c.list;
      w.add("/p/a.jpg", WallpaperStyle::Center, 1, 2);
      w.add("/p/b.jpg", WallpaperStyle::Tile, 3, 4);
    }
    EXPECT_EQ(valueNames(key), fileNames(2));
    EXPECT_EQ(readString(key, "File0000000"), R"("/p/a.jpg",1,1,2)");
    EXPECT_EQ(readString(key, "File0000001"), R"("/p/b.jpg",0,3,4)");
    EXPECT_FALSE(keyExists(key + "\\Sub"));
  }
}

// The store finds a list whatever the letter case of its name; a save gives the stored key the
// name's own letter case, with the list written in place of what the key held.
TEST_F(StorageTest, SavingANamedListGivesItsKeyTheNamesLetterCase) {
  writeStrings(kLists + "\\Trip", {{"File0000000", R"("/old.jpg",2,0,0)"}});
  writeStrings(kLists + "\\Other", {{"File0000000", R"("/other.jpg",2,0,0)"}});
  {
    WallpaperEngine w(*store_);
    w.currentListName = "TRIP";
    w.add("/p/a.jpg", WallpaperStyle::Center, 1, 2);
  }
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKeyReadOnly(kLists));
  // Comparing the complete list of subkeys rules out both a key still called Trip and a second key
  // beside it. The reads below could not show this, since a lookup ignores letter case.
  EXPECT_EQ(reg.getKeyNames(), (QStringList{"Other", "TRIP"}));
  EXPECT_EQ(valueNames(kLists + "\\TRIP"), fileNames(1));
  EXPECT_EQ(readString(kLists + "\\TRIP", "File0000000"), R"("/p/a.jpg",1,1,2)");
  EXPECT_EQ(readString(kLists + "\\Other", "File0000000"), R"("/other.jpg",2,0,0)");
}

// A named list without items still gets its key on save, and loading it again gives the name back
// with no items.
TEST_F(StorageTest, EmptyNamedListStaysAnEmptySubkey) {
  {
    WallpaperEngine w(*store_);
    w.currentListName = "Empty one";
  }
  EXPECT_TRUE(keyExists(kLists + "\\Empty one"));
  EXPECT_EQ(valueNames(kLists + "\\Empty one"), QStringList());
  WallpaperEngine r(*store_);
  EXPECT_EQ(r.currentListName, "Empty one");
  EXPECT_EQ(r.count(), 0);
  EXPECT_TRUE(keyExists(kLists + "\\Empty one"));
}

TEST_F(StorageTest, SavingANamedListClearsTheUnnamedOneAndLeavesOtherNamedLists) {
  writeStrings(kLists, {{"File0000000", R"("/u/a.jpg",0,0,0)"}, {"Extra", "x"}});
  writeStrings(kLists + "\\Other", {{"File0000000", R"("/o/a.jpg",1,2,3)"}});
  writeStrings(kLists + "\\Mine", {{"File0000000", R"("/m/old.jpg",0,0,0)"},
                                   {"File0000001", R"("/m/old2.jpg",0,0,0)"}});
  {
    WallpaperEngine w(*store_);
    w.currentListName = "MINE";  // names compare without regard to case
    w.add("/m/new.jpg", WallpaperStyle::Center, 4, 5);
  }
  // Foreign values such as Extra go as well, yet the subkeys below the same key stay, so the
  // unnamed list cannot be cleared by deleting its key with everything under it.
  EXPECT_EQ(valueNames(kLists), QStringList());
  EXPECT_EQ(valueNames(kLists + "\\Other"), fileNames(1));
  EXPECT_EQ(readString(kLists + "\\Other", "File0000000"), R"("/o/a.jpg",1,2,3)");
  // The lookup by the old spelling still finds the key. One name left means that old2.jpg was
  // removed and not merely left behind the new item.
  EXPECT_EQ(valueNames(kLists + "\\Mine"), fileNames(1));
  EXPECT_EQ(readString(kLists + "\\Mine", "File0000000"), R"("/m/new.jpg",1,4,5)");

  WallpaperEngine r(*store_);
  EXPECT_EQ(r.currentListName, "MINE");
  ASSERT_EQ(r.count(), 1);
  EXPECT_EQ(r.pathAt(0), "/m/new.jpg");
}

TEST_F(StorageTest, LoadReadsTheListNamedInTheStore) {
  // The name must be in the store before the engine is built, because it decides which key the
  // constructor reads: Holiday here, and not the unnamed list that is also present.
  writeStrings(kRoot + "\\CurrentWallpaperList", {{"List", "Holiday"}});
  writeStrings(kLists, {{"File0000000", R"("/u/a.jpg",0,0,0)"}});
  writeStrings(kLists + "\\Holiday", {{"File0000000", R"("/h/a.jpg",2,0,0)"}});
  WallpaperEngine w(*store_);
  EXPECT_EQ(w.currentListName, "Holiday");
  ASSERT_EQ(w.count(), 1);
  EXPECT_EQ(w.pathAt(0), "/h/a.jpg");

  // A stored name without its list loads an empty list.
  writeStrings(kRoot + "\\CurrentWallpaperList", {{"List", "Gone"}});
  w.currentListName = "Holiday";
  // The name in the store wins over the one in memory, and the item loaded earlier must not
  // survive when the named key is not there.
  w.load();
  EXPECT_EQ(w.currentListName, "Gone");
  EXPECT_EQ(w.count(), 0);
}

// The order of the items is the order in which their values were created. Sorting by name would
// give a, b, c, z instead of the expected c, a, z, b. The name zzz also shows that a value needs
// no File prefix to be loaded.
TEST_F(StorageTest, ItemsLoadInCreationOrderNotNameOrder) {
  writeStrings(kLists, {{"File0000002", R"("/p/c.jpg",0,0,0)"},
                        {"File0000000", R"("/p/a.jpg",0,0,0)"},
                        {"zzz", R"("/p/z.jpg",0,0,0)"},
                        {"File0000001", R"("/p/b.jpg",0,0,0)"}});
  WallpaperEngine w(*store_);
  ASSERT_EQ(w.count(), 4);
  EXPECT_EQ(w.pathAt(0), "/p/c.jpg");
  EXPECT_EQ(w.pathAt(1), "/p/a.jpg");
  EXPECT_EQ(w.pathAt(2), "/p/z.jpg");
  EXPECT_EQ(w.pathAt(3), "/p/b.jpg");
}

// With no stored key, load returns without touching the list or its name, so unsaved items are
// kept and not replaced by an empty state.
TEST_F(StorageTest, LoadWithoutAStoredStateChangesNothing) {
  WallpaperEngine w(*store_);
  w.add("/p/a.jpg", WallpaperStyle::Tile, 0, 0);
  w.currentListName = "Mine";
  w.load();
  EXPECT_EQ(w.count(), 1);
  EXPECT_EQ(w.currentListName, "Mine");
  // The engine saves once more when the test ends; without a name that save goes to the unnamed
  // list.
  w.currentListName.clear();
}

TEST_F(StorageTest, SingleValuesOfAnotherTypeLoadAsEmpty) {
  {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey(kRoot + "\\CurrentWallpaper", true));
    // An integer where text is expected reads as an empty path, and the fault stays with that one
    // value: the previous path and the list still load.
    reg.writeInteger("Wallpaper", 42);
  }
  writeStrings(kRoot + "\\PreviousWallpaper", {{"Wallpaper", "/p/prev.jpg"}});
  writeStrings(kLists, {{"File0000000", R"("/p/a.jpg",0,0,0)"}});
  WallpaperEngine w(*store_);
  EXPECT_EQ(w.currentWallpaper, "");
  EXPECT_EQ(w.previousWallpaper, "/p/prev.jpg");
  EXPECT_EQ(w.count(), 1);
}

// One stored item value among good ones, and what the loaded list then is.
struct ValueCase {
  const char* name;
  QString text;
  int count;  // items loaded from {good, text, good}: 3, 2 (skipped) or 0 (malformed)
  WallpaperPlacement entry = {};  // of the middle item when count is 3
};

// Makes every table row a test of its own, with its own SetUp and TearDown, so no row sees the
// values of another.
class ItemValueTest : public EngineFixture, public testing::WithParamInterface<ValueCase> {};

TEST_P(ItemValueTest, Loads) {
  const ValueCase& c = GetParam();
  // The tested value stands between two good ones to tell the outcomes apart: a skipped value
  // loses only itself and leaves 2, while a malformed one empties the whole list, including the
  // good item read before it.
  writeStrings(kLists, {{"File0000000", R"("/p/a.jpg",1,2,3)"},
                        {"File0000001", c.text},
                        {"File0000002", R"("/p/c.jpg",4,5,6)"}});
  WallpaperEngine w(*store_);
  ASSERT_EQ(w.count(), c.count);
  if (c.count == 3) {
    EXPECT_EQ(w.entryAt(1).style, c.entry.style);
    EXPECT_EQ(w.entryAt(1).originX, c.entry.originX);
    EXPECT_EQ(w.entryAt(1).originY, c.entry.originY);
  }
  if (c.count > 0) {
    EXPECT_EQ(w.pathAt(0), "/p/a.jpg");
    EXPECT_EQ(w.entryAt(0).originY, 3u);
    // The index is 2 when the middle value was loaded and 1 when it was skipped, so the last good
    // item is checked in both cases.
    EXPECT_EQ(w.pathAt(c.count - 1), "/p/c.jpg");
  }
  w.clearList();
}

// The style keeps only its low eight bits: 259 is 256 + 3 and loads as 3, -1 loads as 255. Origins
// may run from -2147483648 to 4294967295, and negative ones wrap, so -1 becomes 4294967295; one
// step beyond either end is malformed. Blanks separate fields just as commas do. An unquoted path
// with a blank therefore breaks in two, and its second half, Pictures/b.jpg, fails as the style
// number.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemValueTest,
    testing::Values(
        ValueCase{"Plain", R"("/p/b.jpg",3,120,80)", 3, {WallpaperStyle::Position, 120, 80}},
        ValueCase{"StyleOutsideRangeKept",
                  R"("/p/b.jpg",9,0,0)",
                  3,
                  {static_cast<WallpaperStyle>(9), 0, 0}},
        ValueCase{
            "StyleLowEightBits", R"("/p/b.jpg",259,0,0)", 3, {WallpaperStyle::Position, 0, 0}},
        ValueCase{
            "NegativeStyle", R"("/p/b.jpg",-1,0,0)", 3, {static_cast<WallpaperStyle>(255), 0, 0}},
        ValueCase{"NegativeOriginAsUnsigned",
                  R"("/p/b.jpg",3,-1,-2147483648)",
                  3,
                  {WallpaperStyle::Position, 4294967295u, 2147483648u}},
        ValueCase{"UnsignedOriginWeWrite",
                  R"("/p/b.jpg",3,4294967295,2147483648)",
                  3,
                  {WallpaperStyle::Position, 4294967295u, 2147483648u}},
        ValueCase{
            "PlusSignAndZeros", R"("/p/b.jpg",+3,007,0)", 3, {WallpaperStyle::Position, 7, 0}},
        ValueCase{
            "BlanksInsteadOfCommas", " \"/p/b.jpg\" 2 , 5\t6 ", 3, {WallpaperStyle::Fit, 5, 6}},
        ValueCase{"FieldsAfterFourthIgnored",
                  R"("/p/b.jpg",1,2,3,junk,"x")",
                  3,
                  {WallpaperStyle::Center, 2, 3}},
        ValueCase{"EmptyIsSkipped", "", 2}, ValueCase{"BlankIsSkipped", " \t ", 2},
        ValueCase{"PathOnly", R"("/p/b.jpg")", 0}, ValueCase{"ThreeFields", R"("/p/b.jpg",1,2)", 0},
        ValueCase{"TrailingCommaEmptyField", R"("/p/b.jpg",1,2,)", 0},
        ValueCase{"NotANumber", R"("/p/b.jpg",x,2,3)", 0},
        ValueCase{"Fraction", R"("/p/b.jpg",1,2.0,3)", 0},
        ValueCase{"Hex", R"("/p/b.jpg",1,$10,3)", 0},
        ValueCase{"SignOnly", R"("/p/b.jpg",1,-,3)", 0},
        ValueCase{"BeyondUnsigned", R"("/p/b.jpg",1,4294967296,3)", 0},
        ValueCase{"BelowSigned", R"("/p/b.jpg",1,-2147483649,3)", 0},
        ValueCase{"QuotedNumberWithBlank", R"("/p/b.jpg"," 1",2,3)", 0},
        ValueCase{"UnquotedPathWithBlank", R"(/p/My Pictures/b.jpg,0,0,0)", 0},
        ValueCase{
            "UnquotedPathWithoutBlank", R"(/p/b.jpg,0,7,0)", 3, {WallpaperStyle::Tile, 7, 0}}),
    [](const testing::TestParamInfo<ValueCase>& p) { return std::string(p.param.name); });

// The list is written in three steps so that the integer value is created between the two good
// ones. It is passed over like a blank value and does not empty the list as malformed text would.
TEST_F(StorageTest, ItemValueOfAnotherTypeIsSkipped) {
  writeStrings(kLists, {{"File0000000", R"("/p/a.jpg",0,0,0)"}});
  {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey(kLists, true));
    reg.writeInteger("File0000001", 5);
  }
  writeStrings(kLists, {{"File0000002", R"("/p/c.jpg",0,0,0)"}});
  WallpaperEngine w(*store_);
  ASSERT_EQ(w.count(), 2);
  EXPECT_EQ(w.pathAt(1), "/p/c.jpg");
}

TEST_F(StorageTest, StartUpLoadsAndShutDownSaves) {
  writeStrings(kLists, {{"File0000000", R"("/p/a.jpg",0,0,0)"}});
  {
    WallpaperEngine w(*store_);
    EXPECT_EQ(w.count(), 1);
    const QString dataDir = QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + "/Scenerist/";
    EXPECT_EQ(w.dataDir(), dataDir);
    EXPECT_TRUE(QFileInfo(dataDir).isDir());

    w.add("/p/b.jpg", WallpaperStyle::Center, 1, 1);
    w.currentWallpaper = "/p/b.jpg";
    // The destructor still runs at the end of the block, so the values checked below are those
    // left after both the explicit close and the destruction.
    w.saveAndClose();
  }
  EXPECT_EQ(valueNames(kLists), fileNames(2));
  EXPECT_EQ(readString(kRoot + "\\CurrentWallpaper", "Wallpaper"), "/p/b.jpg");

  // A start that ends at once writes the same state back.
  const QString before = readString(kLists, "File0000001");
  // The temporary engine is destroyed at the end of this statement, so everything it writes is in
  // the store before the next line reads it.
  WallpaperEngine(*store_).saveAndClose();
  EXPECT_EQ(valueNames(kLists), fileNames(2));
  EXPECT_EQ(readString(kLists, "File0000001"), before);
}

}  // namespace
}  // namespace scenerist
