// The engine's list model: lookups, extensions, sorting, sizes and the random choice.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <array>
#include <cstdlib>

#include "engine/EngineFixture.h"
#include "engine/WallpaperObj.h"

namespace scenerist {
namespace {

using test::EngineFixture;
using ListTest = EngineFixture;

void Fill(TWallpaper& w, const QStringList& paths) {
  for (int i = 0; i < paths.size(); ++i) {
    w.Add(paths[i], static_cast<TWallpaperStyle>(i % 6), 10u * i, 20u * i);
  }
}

struct LookupCase {
  const char* name;
  QStringList list;
  QString current;
  int currentIndex;  // CurrentIndex()
  int indexOf;       // IndexOf(current)
};

class LookupTest : public EngineFixture, public testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, FindsTheFirstMatchIgnoringCase) {
  const LookupCase& c = GetParam();
  TWallpaper w;
  Fill(w, c.list);
  w.CurrentWallpaper = c.current;
  EXPECT_EQ(w.CurrentIndex(), c.currentIndex);
  EXPECT_EQ(w.IndexOf(c.current), c.indexOf);
  EXPECT_EQ(w.Contains(c.current), c.indexOf >= 0);
  EXPECT_EQ(w.Count(), c.list.size());  // duplicates are kept
}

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

TEST_F(ListTest, ExtensionsAreTheFortyUpperCaseWithDotSorted) {
  TWallpaper w;
  const QStringList& e = w.Extensions();
  EXPECT_EQ(e.size(), 40);
  EXPECT_TRUE(std::is_sorted(e.begin(), e.end()));
  for (const QString& x : e) {
    EXPECT_TRUE(x.startsWith(u'.')) << x.toStdString();
    EXPECT_EQ(x, x.toUpper());
  }
  EXPECT_TRUE(e.contains(".JFIF"));
  EXPECT_TRUE(e.contains(".BW"));
}

TEST_F(ListTest, IsSupportedExtensionTable) {
  TWallpaper w;
  const struct {
    const char* ext;
    bool ok;
  } cases[] = {{"png", true},   {".png", true}, {".PNG", true},   {"Jpeg", true},
               {".jfif", true}, {"rgba", true}, {"", false},      {".", false},
               {".TXT", false}, {"txt", false}, {"..png", false}, {"png ", false},
               {" png", false}, {".pn", false}, {"jpg.", false}};
  for (const auto& c : cases) EXPECT_EQ(w.IsSupportedExtension(c.ext), c.ok) << c.ext;
}

TEST_F(ListTest, ListAccessKeepsEntriesWithTheirItems) {
  TWallpaper w;
  w.Add("/p/a.jpg", wpsTile, 1, 2);
  w.Add("/p/b.jpg", wpsPosition, 3, 4);
  w.Add("/p/c.jpg", wpsPositionTile, 5, 6);

  w.ReplacePath(0, "/p/renamed.jpg");
  EXPECT_EQ(w.PathAt(0), "/p/renamed.jpg");
  EXPECT_EQ(w.EntryAt(0).OriginY, 2u);

  w.Exchange(0, 2);
  EXPECT_EQ(w.PathAt(0), "/p/c.jpg");
  EXPECT_EQ(w.EntryAt(0).Style, wpsPositionTile);
  EXPECT_EQ(w.PathAt(2), "/p/renamed.jpg");
  EXPECT_EQ(w.EntryAt(2).OriginX, 1u);

  w.SetPlacement(1, wpsStretchRatio, 7, 8);
  w.RemoveAt(0);
  ASSERT_EQ(w.Count(), 2);
  EXPECT_EQ(w.PathAt(0), "/p/b.jpg");
  EXPECT_EQ(w.EntryAt(0).Style, wpsStretchRatio);
  EXPECT_EQ(w.EntryAt(0).OriginX, 7u);
  EXPECT_EQ(w.EntryAt(0).OriginY, 8u);
  w.ClearList();
}

TEST_F(ListTest, ClearListKeepsTheThreeStrings) {
  TWallpaper w;
  Fill(w, {"/p/a.jpg", "/p/b.jpg"});
  w.CurrentWallpaper = "/p/a.jpg";
  w.PreviousWallpaper = "/p/b.jpg";
  w.CurrentListName = "Holiday";
  w.ClearList();
  EXPECT_EQ(w.Count(), 0);
  EXPECT_EQ(w.CurrentWallpaper, "/p/a.jpg");
  EXPECT_EQ(w.PreviousWallpaper, "/p/b.jpg");
  EXPECT_EQ(w.CurrentListName, "Holiday");
  w.CurrentListName.clear();
}

// Sorting follows the user's locale: run each sort test in the C locale and in two others.
class SortTest : public EngineFixture, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    EngineFixture::TearDown();
  }
};

INSTANTIATE_TEST_SUITE_P(Locales, SortTest, testing::Values("C", "en_US", "de_DE"));

TEST_P(SortTest, KeysEqualIgnoringCaseKeepBothItemsAndPlacements) {
  TWallpaper w;
  w.Add("/one/Sky.jpg", wpsPosition, 11, 12);
  w.Add("/two/SKY.JPG", wpsStretch, 21, 22);
  w.Add("/three/sea.jpg", wpsTile, 31, 32);
  for (bool ascending : {true, false}) {
    w.SortBy(
        {w.PathAt(0).section('/', -1), w.PathAt(1).section('/', -1), w.PathAt(2).section('/', -1)},
        ascending);
    ASSERT_EQ(w.Count(), 3);
    EXPECT_EQ(w.PathAt(ascending ? 0 : 2), "/three/sea.jpg");
    EXPECT_EQ(w.EntryAt(w.IndexOf("/one/Sky.jpg")).OriginX, 11u);
    EXPECT_EQ(w.EntryAt(w.IndexOf("/two/SKY.JPG")).OriginX, 21u);
    EXPECT_EQ(w.EntryAt(w.IndexOf("/two/SKY.JPG")).Style, wpsStretch);
    EXPECT_EQ(w.EntryAt(w.IndexOf("/three/sea.jpg")).OriginY, 32u);
    EXPECT_TRUE(w.Contains("/one/Sky.jpg"));
    EXPECT_TRUE(w.Contains("/two/SKY.JPG"));
  }
}

TEST_P(SortTest, IgnoresCaseAndDescendingIsTheExactReverse) {
  const QStringList paths = {"/p/delta.jpg", "/p/Bravo.jpg", "/p/alpha.jpg", "/p/Charlie.jpg",
                             "/p/echo.jpg"};
  TWallpaper up;
  Fill(up, paths);
  up.SortBy(paths, true);
  EXPECT_EQ(up.PathAt(0), "/p/alpha.jpg");
  EXPECT_EQ(up.PathAt(1), "/p/Bravo.jpg");
  EXPECT_EQ(up.PathAt(2), "/p/Charlie.jpg");

  TWallpaper down;
  Fill(down, paths);
  down.SortBy(paths, false);
  ASSERT_EQ(down.Count(), up.Count());
  for (int i = 0; i < up.Count(); ++i) {
    const int j = up.Count() - 1 - i;
    EXPECT_EQ(down.PathAt(i), up.PathAt(j));
    EXPECT_EQ(down.EntryAt(i).Style, up.EntryAt(j).Style);
    EXPECT_EQ(down.EntryAt(i).OriginX, up.EntryAt(j).OriginX);
  }
  // The placement data travels with its item.
  const int bravo = up.IndexOf("/p/Bravo.jpg");
  EXPECT_EQ(up.EntryAt(bravo).OriginX, 10u);
  EXPECT_EQ(up.EntryAt(bravo).Style, wpsCenter);
  up.ClearList();
  down.ClearList();
}

TEST_P(SortTest, EmptyListDoesNothing) {
  TWallpaper w;
  w.SortBy({}, true);
  EXPECT_EQ(w.Count(), 0);
}

TEST_F(ListTest, TotalSizeCountsExistingFilesOnly) {
  const QString dir = QString::fromStdString(test::MakeTempDir("sizes"));
  TWallpaper w;
  const std::array<int, 3> sizes = {1000, 0, 123457};
  for (size_t i = 0; i < sizes.size(); ++i) {
    const QString path = dir + QStringLiteral("/f%1.jpg").arg(i);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(sizes[i], 'x'));
    f.close();
    w.Add(path, wpsTile, 0, 0);
  }
  w.Add(dir + "/missing.jpg", wpsTile, 0, 0);
  w.Add(dir, wpsTile, 0, 0);  // a folder is not a file
  EXPECT_EQ(w.TotalSize(), 1000 + 0 + 123457);

  for (int i = 0; i < 3; ++i) QFile::remove(w.PathAt(i));
  EXPECT_EQ(w.TotalSize(), 0);
  w.ClearList();
}

TEST(RandomTest, OneItemAlwaysDrawsZero) {
  SeedRandomGenerator(7);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(RandomIndex(1), 0);
}

TEST(RandomTest, DrawsAreRoughlyUniformWithAFixedSeed) {
  SeedRandomGenerator(12345);
  constexpr int kBuckets = 10;
  constexpr int kDraws = 100000;
  std::array<int, kBuckets> counts{};
  for (int i = 0; i < kDraws; ++i) {
    const int k = RandomIndex(kBuckets);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, kBuckets);
    ++counts[k];
  }
  // Each bucket expects 10000 with a standard deviation of about 95: 5 % is far outside.
  for (int c : counts) EXPECT_NEAR(c, kDraws / kBuckets, 500);
}

TEST_F(ListTest, RandomWallpaperOnAnEmptyListDoesNothing) {
  TWallpaper w;
  w.CurrentWallpaper = "/p/a.jpg";
  w.SetRandomWallpaper(true);
  EXPECT_EQ(w.CurrentWallpaper, "/p/a.jpg");
  EXPECT_EQ(w.PreviousWallpaper, "");
  EXPECT_EQ(w.Count(), 0);
}

}  // namespace
}  // namespace scenerist
