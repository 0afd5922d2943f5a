// The engine's stored state: layout, value format, malformed values and the module's life.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

#include "engine/EngineFixture.h"
#include "engine/WallpaperObj.h"

namespace scenerist {
namespace {

using test::EngineFixture;
using StorageTest = EngineFixture;

const QString kRoot = QStringLiteral("Software\\Scenerist");
const QString kLists = QStringLiteral("Software\\Scenerist\\Wallpapers");

QStringList FileNames(int count) {
  QStringList names;
  for (int i = 0; i < count; ++i) names << QStringLiteral("File%1").arg(i, 7, 10, QChar('0'));
  return names;
}

TEST_F(StorageTest, FirstRunWithNoKeyGivesAnEmptyStateAndCreatesNothing) {
  {
    TWallpaper w;
    EXPECT_EQ(w.CurrentWallpaper, "");
    EXPECT_EQ(w.PreviousWallpaper, "");
    EXPECT_EQ(w.CurrentListName, "");
    EXPECT_EQ(w.Count(), 0);
    EXPECT_FALSE(KeyExists(kRoot));
  }
  // Ending saves the (empty) state.
  EXPECT_EQ(ReadString(kRoot + "\\CurrentWallpaperList", "List"), "");
  EXPECT_EQ(ValueNames(kLists), QStringList());
}

TEST_F(StorageTest, LayoutAndValueTextAsStored) {
  {
    TWallpaper w;
    w.CurrentWallpaper = "/p/cur.jpg";
    w.PreviousWallpaper = "/p/prev.jpg";
    w.Add(R"(C:\Pictures\Lake, evening.jpg)", wpsPosition, 120, 80);
    w.Add(R"(/p/say "cheese".jpg)", wpsStretchRatio, 0, 4294967295u);
  }
  EXPECT_EQ(ReadString(kRoot + "\\CurrentWallpaper", "Wallpaper"), "/p/cur.jpg");
  EXPECT_EQ(ReadString(kRoot + "\\PreviousWallpaper", "Wallpaper"), "/p/prev.jpg");
  EXPECT_EQ(ReadString(kRoot + "\\CurrentWallpaperList", "List"), "");
  EXPECT_EQ(ValueNames(kLists), FileNames(2));
  EXPECT_EQ(ReadString(kLists, "File0000000"), R"("C:\Pictures\Lake, evening.jpg",3,120,80)");
  EXPECT_EQ(ReadString(kLists, "File0000001"), R"("/p/say ""cheese"".jpg",4,0,4294967295)");
}

TEST_F(StorageTest, PathsAndPlacementsSurviveSaveAndLoad) {
  const QList<TWallpaperItem> items = {
      {R"(C:\My Pictures\Sea, dawn.jpg)", {wpsPosition, 120, 80}},
      {R"(/home/u/a "quoted" name.png)", {wpsTile, 0, 0}},
      {R"(/home/u/"")", {wpsCenter, 1, 2}},
      {R"(/home/u/ends with quote")", {wpsCenter, 1, 2}},
      {QStringLiteral("/home/u/Ärger – 日本 ñ.jpg"), {wpsStretch, 3, 4}},
      {QStringLiteral("/home/u/two\nlines\r\tand tab.jpg"), {wpsPositionTile, 2147483647, 7}},
      {QStringLiteral(" leading and trailing blanks "), {wpsStretchRatio, 5, 6}},
      {QStringLiteral("/p/,,,"), {static_cast<TWallpaperStyle>(200), 4294967295u, 2147483648u}},
      {QStringLiteral("/p/dup.jpg"), {wpsTile, 0, 0}},
      {QStringLiteral("/P/DUP.JPG"), {wpsCenter, 0, 0}},
      {QString(), {wpsTile, 9, 9}},
  };
  {
    TWallpaper w;
    for (const auto& it : items) w.Add(it.Path, it.Entry.Style, it.Entry.OriginX, it.Entry.OriginY);
    w.CurrentWallpaper = items[1].Path;
    w.PreviousWallpaper = items[5].Path;
  }
  TWallpaper r;
  ASSERT_EQ(r.Count(), items.size());
  for (int i = 0; i < r.Count(); ++i) {
    EXPECT_EQ(r.PathAt(i), items[i].Path) << i;
    EXPECT_EQ(r.EntryAt(i).Style, items[i].Entry.Style) << i;
    EXPECT_EQ(r.EntryAt(i).OriginX, items[i].Entry.OriginX) << i;
    EXPECT_EQ(r.EntryAt(i).OriginY, items[i].Entry.OriginY) << i;
  }
  EXPECT_EQ(r.CurrentWallpaper, items[1].Path);
  EXPECT_EQ(r.PreviousWallpaper, items[5].Path);
}

TEST_F(StorageTest, ShorterListLeavesNoStaleValues) {
  {
    TWallpaper w;
    for (int i = 0; i < 13; ++i) w.Add(QStringLiteral("/p/%1.jpg").arg(i), wpsTile, 0, 0);
    w.Save();
    EXPECT_EQ(ValueNames(kLists), FileNames(13));
    for (int i = 0; i < 5; ++i) w.RemoveAt(0);
  }
  EXPECT_EQ(ValueNames(kLists), FileNames(8));
  EXPECT_EQ(ReadString(kLists, "File0000007"), R"("/p/12.jpg",0,0,0)");
  TWallpaper r;
  ASSERT_EQ(r.Count(), 8);
  EXPECT_EQ(r.PathAt(0), "/p/5.jpg");
}

TEST_F(StorageTest, SaveReplacesWhateverTheListKeyHeld) {
  const struct {
    const char* name;
    QString list;
    QStringList old;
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
    TearDown();
    SetUp();
    const QString key = c.list.isEmpty() ? kLists : kLists + "\\" + c.list;
    QList<QPair<QString, QString>> values;
    // Malformed, so that the engine starts with an empty list.
    for (const QString& n : c.old) values.append({n, R"("/old.jpg")"});
    WriteStrings(key, values);
    if (c.withSubkey) WriteStrings(key + "\\Sub", {{"x", "y"}});
    {
      TWallpaper w;
      w.CurrentListName = c.list;
      w.Add("/p/a.jpg", wpsCenter, 1, 2);
      w.Add("/p/b.jpg", wpsTile, 3, 4);
    }
    EXPECT_EQ(ValueNames(key), FileNames(2));
    EXPECT_EQ(ReadString(key, "File0000000"), R"("/p/a.jpg",1,1,2)");
    EXPECT_EQ(ReadString(key, "File0000001"), R"("/p/b.jpg",0,3,4)");
    EXPECT_FALSE(KeyExists(key + "\\Sub"));
  }
}

TEST_F(StorageTest, EmptyNamedListStaysAnEmptySubkey) {
  {
    TWallpaper w;
    w.CurrentListName = "Empty one";
  }
  EXPECT_TRUE(KeyExists(kLists + "\\Empty one"));
  EXPECT_EQ(ValueNames(kLists + "\\Empty one"), QStringList());
  TWallpaper r;
  EXPECT_EQ(r.CurrentListName, "Empty one");
  EXPECT_EQ(r.Count(), 0);
  EXPECT_TRUE(KeyExists(kLists + "\\Empty one"));
}

TEST_F(StorageTest, SavingANamedListClearsTheUnnamedOneAndLeavesOtherNamedLists) {
  WriteStrings(kLists, {{"File0000000", R"("/u/a.jpg",0,0,0)"}, {"Extra", "x"}});
  WriteStrings(kLists + "\\Other", {{"File0000000", R"("/o/a.jpg",1,2,3)"}});
  WriteStrings(kLists + "\\Mine", {{"File0000000", R"("/m/old.jpg",0,0,0)"},
                                   {"File0000001", R"("/m/old2.jpg",0,0,0)"}});
  {
    TWallpaper w;
    w.CurrentListName = "MINE";  // names compare without regard to case
    w.Add("/m/new.jpg", wpsCenter, 4, 5);
  }
  EXPECT_EQ(ValueNames(kLists), QStringList());
  EXPECT_EQ(ValueNames(kLists + "\\Other"), FileNames(1));
  EXPECT_EQ(ReadString(kLists + "\\Other", "File0000000"), R"("/o/a.jpg",1,2,3)");
  EXPECT_EQ(ValueNames(kLists + "\\Mine"), FileNames(1));
  EXPECT_EQ(ReadString(kLists + "\\Mine", "File0000000"), R"("/m/new.jpg",1,4,5)");

  TWallpaper r;
  EXPECT_EQ(r.CurrentListName, "MINE");
  ASSERT_EQ(r.Count(), 1);
  EXPECT_EQ(r.PathAt(0), "/m/new.jpg");
}

TEST_F(StorageTest, LoadReadsTheListNamedInTheStore) {
  WriteStrings(kRoot + "\\CurrentWallpaperList", {{"List", "Holiday"}});
  WriteStrings(kLists, {{"File0000000", R"("/u/a.jpg",0,0,0)"}});
  WriteStrings(kLists + "\\Holiday", {{"File0000000", R"("/h/a.jpg",2,0,0)"}});
  TWallpaper w;
  EXPECT_EQ(w.CurrentListName, "Holiday");
  ASSERT_EQ(w.Count(), 1);
  EXPECT_EQ(w.PathAt(0), "/h/a.jpg");

  // A stored name without its list loads an empty list.
  WriteStrings(kRoot + "\\CurrentWallpaperList", {{"List", "Gone"}});
  w.CurrentListName = "Holiday";
  w.Load();
  EXPECT_EQ(w.CurrentListName, "Gone");
  EXPECT_EQ(w.Count(), 0);
}

TEST_F(StorageTest, ItemsLoadInCreationOrderNotNameOrder) {
  WriteStrings(kLists, {{"File0000002", R"("/p/c.jpg",0,0,0)"},
                        {"File0000000", R"("/p/a.jpg",0,0,0)"},
                        {"zzz", R"("/p/z.jpg",0,0,0)"},
                        {"File0000001", R"("/p/b.jpg",0,0,0)"}});
  TWallpaper w;
  ASSERT_EQ(w.Count(), 4);
  EXPECT_EQ(w.PathAt(0), "/p/c.jpg");
  EXPECT_EQ(w.PathAt(1), "/p/a.jpg");
  EXPECT_EQ(w.PathAt(2), "/p/z.jpg");
  EXPECT_EQ(w.PathAt(3), "/p/b.jpg");
}

TEST_F(StorageTest, LoadWithoutAStoredStateChangesNothing) {
  TWallpaper w;
  w.Add("/p/a.jpg", wpsTile, 0, 0);
  w.CurrentListName = "Mine";
  w.Load();
  EXPECT_EQ(w.Count(), 1);
  EXPECT_EQ(w.CurrentListName, "Mine");
  w.CurrentListName.clear();
}

TEST_F(StorageTest, SingleValuesOfAnotherTypeLoadAsEmpty) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot + "\\CurrentWallpaper", true));
    reg.WriteInteger("Wallpaper", 42);
  }
  WriteStrings(kRoot + "\\PreviousWallpaper", {{"Wallpaper", "/p/prev.jpg"}});
  WriteStrings(kLists, {{"File0000000", R"("/p/a.jpg",0,0,0)"}});
  TWallpaper w;
  EXPECT_EQ(w.CurrentWallpaper, "");
  EXPECT_EQ(w.PreviousWallpaper, "/p/prev.jpg");
  EXPECT_EQ(w.Count(), 1);
}

// One stored item value among good ones, and what the loaded list then is.
struct ValueCase {
  const char* name;
  QString text;
  int count;  // items loaded from {good, text, good}: 3, 2 (skipped) or 0 (malformed)
  TWallpaperEntry entry = {};  // of the middle item when count is 3
};

class ItemValueTest : public EngineFixture, public testing::WithParamInterface<ValueCase> {};

TEST_P(ItemValueTest, Loads) {
  const ValueCase& c = GetParam();
  WriteStrings(kLists, {{"File0000000", R"("/p/a.jpg",1,2,3)"},
                        {"File0000001", c.text},
                        {"File0000002", R"("/p/c.jpg",4,5,6)"}});
  TWallpaper w;
  ASSERT_EQ(w.Count(), c.count);
  if (c.count == 3) {
    EXPECT_EQ(w.EntryAt(1).Style, c.entry.Style);
    EXPECT_EQ(w.EntryAt(1).OriginX, c.entry.OriginX);
    EXPECT_EQ(w.EntryAt(1).OriginY, c.entry.OriginY);
  }
  if (c.count > 0) {
    EXPECT_EQ(w.PathAt(0), "/p/a.jpg");
    EXPECT_EQ(w.EntryAt(0).OriginY, 3u);
    EXPECT_EQ(w.PathAt(c.count - 1), "/p/c.jpg");
  }
  w.ClearList();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ItemValueTest,
    testing::Values(
        ValueCase{"Plain", R"("/p/b.jpg",3,120,80)", 3, {wpsPosition, 120, 80}},
        ValueCase{"StyleOutsideRangeKept",
                  R"("/p/b.jpg",9,0,0)",
                  3,
                  {static_cast<TWallpaperStyle>(9), 0, 0}},
        ValueCase{"StyleLowEightBits", R"("/p/b.jpg",259,0,0)", 3, {wpsPosition, 0, 0}},
        ValueCase{
            "NegativeStyle", R"("/p/b.jpg",-1,0,0)", 3, {static_cast<TWallpaperStyle>(255), 0, 0}},
        ValueCase{"NegativeOriginAsUnsigned",
                  R"("/p/b.jpg",3,-1,-2147483648)",
                  3,
                  {wpsPosition, 4294967295u, 2147483648u}},
        ValueCase{"UnsignedOriginWeWrite",
                  R"("/p/b.jpg",3,4294967295,2147483648)",
                  3,
                  {wpsPosition, 4294967295u, 2147483648u}},
        ValueCase{"PlusSignAndZeros", R"("/p/b.jpg",+3,007,0)", 3, {wpsPosition, 7, 0}},
        ValueCase{"BlanksInsteadOfCommas", " \"/p/b.jpg\" 2 , 5\t6 ", 3, {wpsStretch, 5, 6}},
        ValueCase{"FieldsAfterFourthIgnored", R"("/p/b.jpg",1,2,3,junk,"x")", 3, {wpsCenter, 2, 3}},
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
        ValueCase{"UnquotedPathWithoutBlank", R"(/p/b.jpg,0,7,0)", 3, {wpsTile, 7, 0}}),
    [](const testing::TestParamInfo<ValueCase>& p) { return std::string(p.param.name); });

TEST_F(StorageTest, ItemValueOfAnotherTypeIsSkipped) {
  WriteStrings(kLists, {{"File0000000", R"("/p/a.jpg",0,0,0)"}});
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kLists, true));
    reg.WriteInteger("File0000001", 5);
  }
  WriteStrings(kLists, {{"File0000002", R"("/p/c.jpg",0,0,0)"}});
  TWallpaper w;
  ASSERT_EQ(w.Count(), 2);
  EXPECT_EQ(w.PathAt(1), "/p/c.jpg");
}

TEST_F(StorageTest, ModuleStartUpLoadsAndShutDownSaves) {
  WriteStrings(kLists, {{"File0000000", R"("/p/a.jpg",0,0,0)"}});
  WallpaperObjInitialize();
  ASSERT_NE(Wallpaper, nullptr);
  EXPECT_EQ(Wallpaper->Count(), 1);
  EXPECT_EQ(DesktopListView, 0u);
  EXPECT_TRUE(ProgramFolder.endsWith('/'));
  EXPECT_TRUE(QFileInfo(ProgramFolder).isDir());
  const QString dataDir = QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + "/Scenerist/";
  EXPECT_EQ(Wallpaper->WindowsDir(), dataDir);
  EXPECT_TRUE(QFileInfo(dataDir).isDir());

  Wallpaper->Add("/p/b.jpg", wpsCenter, 1, 1);
  Wallpaper->CurrentWallpaper = "/p/b.jpg";
  WallpaperObjFinalize();
  EXPECT_EQ(Wallpaper, nullptr);
  EXPECT_EQ(ProgramFolder, "");
  EXPECT_EQ(ValueNames(kLists), FileNames(2));
  EXPECT_EQ(ReadString(kRoot + "\\CurrentWallpaper", "Wallpaper"), "/p/b.jpg");

  // A start that ends at once writes the same state back.
  const QString before = ReadString(kLists, "File0000001");
  WallpaperObjInitialize();
  WallpaperObjFinalize();
  EXPECT_EQ(ValueNames(kLists), FileNames(2));
  EXPECT_EQ(ReadString(kLists, "File0000001"), before);
  WallpaperObjFinalize();  // nothing to do without a start-up
}

}  // namespace
}  // namespace scenerist
