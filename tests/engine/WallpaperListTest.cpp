// The engine's list model: lookups, extensions, sorting, sizes and the random choice.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <array>
#include <cstdlib>

#include "engine/EngineFixture.h"
#include "engine/WallpaperEngine.h"

namespace scenerist {
namespace {

using test::EngineFixture;
using ListTest = EngineFixture;

// Checks the list WallpaperEngine keeps: finding paths, accepting extensions, holding each path
// together with its placement through edits and sorts, adding up file sizes, and drawing a random
// index. The list tests build their engines over the fixture's fresh store, and fillShape gives
// items placements that depend on their position, so a placement that strays from its path is
// noticed. Lookups run over a table, sorts over three locales. The randomIndex tests need no
// engine but seed the generator first.
void fillShape(WallpaperEngine& w, const QStringList& paths) {
  for (int i = 0; i < paths.size(); ++i) {
    // The remainder keeps the style value in 0 to 5. Item 1 gets style 1 and origins 10 and 20; a
    // seventh item would start again at style 0.
    w.add(paths[i], static_cast<WallpaperStyle>(i % 6), 10u * i, 20u * i);
  }
}

struct LookupCase {
  const char* name;
  QStringList list;
  QString current;
  // Is 0 for a miss as well as for the first item, so this value alone can't tell whether the
  // current wallpaper is in the list.
  int currentIndex;  // currentIndex()
  // Is -1 for a miss, which is what contains() is checked against.
  int indexOf;       // indexOf(current)
};

// EngineFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LookupTest : public EngineFixture, public testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, FindsTheFirstMatchIgnoringCase) {
  const LookupCase& c = GetParam();
  WallpaperEngine w(*store_);
  fillShape(w, c.list);
  // currentIndex() takes no argument and searches for this member, so it must be set first.
  w.currentWallpaper = c.current;
  EXPECT_EQ(w.currentIndex(), c.currentIndex);
  EXPECT_EQ(w.indexOf(c.current), c.indexOf);
  EXPECT_EQ(w.contains(c.current), c.indexOf >= 0);
  EXPECT_EQ(w.count(), c.list.size());  // duplicates are kept
}

// An empty path is matched like any other: it is found at 1 when the list holds one, and missed
// when the list is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, LookupTest,
    testing::Values(
        LookupCase{"EmptyList", {}, "/p/a.jpg", 0, -1},
        LookupCase{"EmptyListEmptyCurrent", {}, "", 0, -1},
        LookupCase{"NotInList", {"/p/a.jpg", "/p/b.jpg"}, "/p/c.jpg", 0, -1},
        LookupCase{"FirstItem", {"/p/a.jpg", "/p/b.jpg"}, "/p/a.jpg", 0, 0},
        LookupCase{"LaterItem", {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}, "/p/c.jpg", 2, 2},
        LookupCase{"DuplicateFindsFirst", {"/p/x.jpg", "/p/b.jpg", "/p/b.jpg"}, "/p/b.jpg", 1, 1},
        LookupCase{"CaseIgnored", {"/p/x.jpg", "/P/Sky.JPG"}, "/p/sky.jpg", 1, 1},
        LookupCase{"NonAsciiCaseIgnored", {"/p/x.jpg", "/p/Ärger.jpg"}, "/p/äRGER.jpg", 1, 1},
        LookupCase{"WholeStringOnly", {"/p/a.jpg.bak", "/p/a"}, "/p/a.jpg", 0, -1},
        LookupCase{"EmptyPathInList", {"/p/a.jpg", ""}, "", 1, 1}),
    [](const testing::TestParamInfo<LookupCase>& p) { return std::string(p.param.name); });

TEST_F(ListTest, ExtensionsAreTheFortyAndTodaysUpperCaseWithDotSorted) {
  WallpaperEngine w(*store_);
  const QStringList& e = w.extensions();
  // The exact count makes any added or dropped extension show up here.
  EXPECT_EQ(e.size(), 47);
  EXPECT_TRUE(std::is_sorted(e.begin(), e.end()));
  for (const QString& x : e) {
    EXPECT_TRUE(x.startsWith(u'.')) << x.toStdString();
    EXPECT_EQ(x, x.toUpper());
  }
  EXPECT_TRUE(e.contains(".JFIF"));
  EXPECT_TRUE(e.contains(".BW"));
  EXPECT_TRUE(e.contains(".HEIC"));
  EXPECT_TRUE(e.contains(".SVGZ"));
}

// One leading dot may be left out, and case is ignored. Nothing else is forgiven: a second dot, a
// blank on either side or a mere prefix such as ".pn" fails.
TEST_F(ListTest, IsSupportedExtensionTable) {
  WallpaperEngine w(*store_);
  const struct {
    const char* ext;
    bool ok;
  } cases[] = {{"png", true},   {".png", true}, {".PNG", true},   {"Jpeg", true},
               {".jfif", true}, {"rgba", true}, {"", false},      {".", false},
               {".TXT", false}, {"txt", false}, {"..png", false}, {"png ", false},
               {" png", false}, {".pn", false}, {"jpg.", false}};
  for (const auto& c : cases) EXPECT_EQ(w.isSupportedExtension(c.ext), c.ok) << c.ext;
}

TEST_F(ListTest, ListAccessKeepsEntriesWithTheirItems) {
  WallpaperEngine w(*store_);
  w.add("/p/a.jpg", WallpaperStyle::Tile, 1, 2);
  w.add("/p/b.jpg", WallpaperStyle::Position, 3, 4);
  w.add("/p/c.jpg", WallpaperStyle::PositionTile, 5, 6);

  // Only the path changes; the item keeps its origins 1 and 2.
  w.replacePath(0, "/p/renamed.jpg");
  EXPECT_EQ(w.pathAt(0), "/p/renamed.jpg");
  EXPECT_EQ(w.entryAt(0).originY, 2u);

  // Whole entries trade places, so the renamed item arrives at 2 still with origin 1.
  w.exchange(0, 2);
  EXPECT_EQ(w.pathAt(0), "/p/c.jpg");
  EXPECT_EQ(w.entryAt(0).style, WallpaperStyle::PositionTile);
  EXPECT_EQ(w.pathAt(2), "/p/renamed.jpg");
  EXPECT_EQ(w.entryAt(2).originX, 1u);

  // Set on /p/b.jpg while it is at 1; removing item 0 then moves it to 0, where the new placement
  // must be found.
  w.setPlacement(1, WallpaperStyle::AutoFit, 7, 8);
  w.removeAt(0);
  ASSERT_EQ(w.count(), 2);
  EXPECT_EQ(w.pathAt(0), "/p/b.jpg");
  EXPECT_EQ(w.entryAt(0).style, WallpaperStyle::AutoFit);
  EXPECT_EQ(w.entryAt(0).originX, 7u);
  EXPECT_EQ(w.entryAt(0).originY, 8u);
  w.clearList();
}

// Only the entries go, so currentWallpaper may name a path the list no longer holds.
TEST_F(ListTest, ClearListKeepsTheThreeStrings) {
  WallpaperEngine w(*store_);
  fillShape(w, {"/p/a.jpg", "/p/b.jpg"});
  w.currentWallpaper = "/p/a.jpg";
  w.previousWallpaper = "/p/b.jpg";
  w.currentListName = "Holiday";
  w.clearList();
  EXPECT_EQ(w.count(), 0);
  EXPECT_EQ(w.currentWallpaper, "/p/a.jpg");
  EXPECT_EQ(w.previousWallpaper, "/p/b.jpg");
  EXPECT_EQ(w.currentListName, "Holiday");
  w.currentListName.clear();
}

// Sorting follows the user's locale: run each sort test in the C locale and in two others.
class SortTest : public EngineFixture, public testing::WithParamInterface<const char*> {
 protected:
  // The default locale is process-wide and is set before the test body creates its engine.
  void SetUp() override {
    EngineFixture::SetUp();
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
  }
  // Puts the C locale back so that later tests don't inherit the parameter's locale.
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    EngineFixture::TearDown();
  }
};

INSTANTIATE_TEST_SUITE_P(Locales, SortTest, testing::Values("C", "en_US", "de_DE"));

// The keys are bare file names, two of which differ only in case. Neither item may swallow the
// other, and their order between themselves is left open, so they are looked up by full path.
TEST_P(SortTest, KeysEqualIgnoringCaseKeepBothItemsAndPlacements) {
  WallpaperEngine w(*store_);
  w.add("/one/Sky.jpg", WallpaperStyle::Position, 11, 12);
  w.add("/two/SKY.JPG", WallpaperStyle::Fit, 21, 22);
  w.add("/three/sea.jpg", WallpaperStyle::Tile, 31, 32);
  for (bool ascending : {true, false}) {
    // Keys pair with items by index, so they are read afresh each round: the first sort has
    // already moved the items.
    w.sortBy(
        {w.pathAt(0).section('/', -1), w.pathAt(1).section('/', -1), w.pathAt(2).section('/', -1)},
        ascending);
    ASSERT_EQ(w.count(), 3);
    EXPECT_EQ(w.pathAt(ascending ? 0 : 2), "/three/sea.jpg");
    EXPECT_EQ(w.entryAt(w.indexOf("/one/Sky.jpg")).originX, 11u);
    EXPECT_EQ(w.entryAt(w.indexOf("/two/SKY.JPG")).originX, 21u);
    EXPECT_EQ(w.entryAt(w.indexOf("/two/SKY.JPG")).style, WallpaperStyle::Fit);
    EXPECT_EQ(w.entryAt(w.indexOf("/three/sea.jpg")).originY, 32u);
    EXPECT_TRUE(w.contains("/one/Sky.jpg"));
    EXPECT_TRUE(w.contains("/two/SKY.JPG"));
  }
}

// Comparing character codes would put Bravo before alpha, as capitals come first; ignoring case
// gives alpha, Bravo, Charlie, delta, echo.
TEST_P(SortTest, IgnoresCaseAndDescendingIsTheExactReverse) {
  const QStringList paths = {"/p/delta.jpg", "/p/Bravo.jpg", "/p/alpha.jpg", "/p/Charlie.jpg",
                             "/p/echo.jpg"};
  WallpaperEngine up(*store_);
  fillShape(up, paths);
  up.sortBy(paths, true);
  EXPECT_EQ(up.pathAt(0), "/p/alpha.jpg");
  EXPECT_EQ(up.pathAt(1), "/p/Bravo.jpg");
  EXPECT_EQ(up.pathAt(2), "/p/Charlie.jpg");

  WallpaperEngine down(*store_);
  fillShape(down, paths);
  down.sortBy(paths, false);
  ASSERT_EQ(down.count(), up.count());
  for (int i = 0; i < up.count(); ++i) {
    // Mirrors the index: with five items, 0 is compared with 4 and 1 with 3.
    const int j = up.count() - 1 - i;
    EXPECT_EQ(down.pathAt(i), up.pathAt(j));
    EXPECT_EQ(down.entryAt(i).style, up.entryAt(j).style);
    EXPECT_EQ(down.entryAt(i).originX, up.entryAt(j).originX);
  }
  // The placement data travels with its item.
  const int bravo = up.indexOf("/p/Bravo.jpg");
  // Bravo was added at index 1, so fillShape gave it origin 10 and style 1, and both must follow
  // it to its sorted place.
  EXPECT_EQ(up.entryAt(bravo).originX, 10u);
  EXPECT_EQ(up.entryAt(bravo).style, WallpaperStyle::Center);
  up.clearList();
  down.clearList();
}

TEST_P(SortTest, EmptyListDoesNothing) {
  WallpaperEngine w(*store_);
  w.sortBy({}, true);
  EXPECT_EQ(w.count(), 0);
}

TEST_F(ListTest, TotalSizeCountsExistingFilesOnly) {
  const QString dir = QString::fromStdString(test::makeTempDir("sizes"));
  WallpaperEngine w(*store_);
  const std::array<int, 3> sizes = {1000, 0, 123457};
  for (size_t i = 0; i < sizes.size(); ++i) {
    const QString path = dir + QStringLiteral("/f%1.jpg").arg(i);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(sizes[i], 'x'));
    // Closing writes out buffered bytes, so the size on disk is complete before totalSize() looks.
    f.close();
    w.add(path, WallpaperStyle::Tile, 0, 0);
  }
  w.add(dir + "/missing.jpg", WallpaperStyle::Tile, 0, 0);
  w.add(dir, WallpaperStyle::Tile, 0, 0);  // a folder is not a file
  // The empty file, the missing one and the folder each add nothing, leaving 124457.
  EXPECT_EQ(w.totalSize(), 1000 + 0 + 123457);

  // The files go but their entries stay, so a total of 0 shows that sizes are read from disk at
  // each call, not remembered from add().
  for (int i = 0; i < 3; ++i) QFile::remove(w.pathAt(i));
  EXPECT_EQ(w.totalSize(), 0);
  w.clearList();
}

TEST(RandomTest, OneItemAlwaysDrawsZero) {
  seedRandomGenerator(7);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(randomIndex(1), 0);
}

// The fixed seed makes every run draw the same sequence, so the result does not vary by chance.
TEST(RandomTest, DrawsAreRoughlyUniformWithAFixedSeed) {
  seedRandomGenerator(12345);
  constexpr int kBuckets = 10;
  constexpr int kDraws = 100000;
  std::array<int, kBuckets> counts{};
  for (int i = 0; i < kDraws; ++i) {
    const int k = randomIndex(kBuckets);
    // These checks stop the test at once, because k indexes counts below and a value outside 0 to
    // 9 would write past the array.
    ASSERT_GE(k, 0);
    ASSERT_LT(k, kBuckets);
    ++counts[k];
  }
  // Each bucket expects 10000 with a standard deviation of about 95: 5 % is far outside.
  for (int c : counts) EXPECT_NEAR(c, kDraws / kBuckets, 500);
}

// previousWallpaper starts empty, so moving the current wallpaper into it without a new choice
// would be seen.
TEST_F(ListTest, RandomWallpaperOnAnEmptyListDoesNothing) {
  WallpaperEngine w(*store_);
  w.currentWallpaper = "/p/a.jpg";
  w.setRandomWallpaper(true);
  EXPECT_EQ(w.currentWallpaper, "/p/a.jpg");
  EXPECT_EQ(w.previousWallpaper, "");
  EXPECT_EQ(w.count(), 0);
}

}  // namespace
}  // namespace scenerist
