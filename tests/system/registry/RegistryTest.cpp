// Semantics of registry keys and values against a real store file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = QString::fromStdString(test::MakeTempDir("reg"));
    path_ = dir_ + QStringLiteral("/sub/registry.db");
    store_ = std::make_unique<RegistryStore>(path_);
  }
  // Another connection, as a second process would see the file.
  std::unique_ptr<RegistryStore> Reopen() { return std::make_unique<RegistryStore>(path_); }

  QString dir_, path_;
  std::unique_ptr<RegistryStore> store_;
};

TEST_F(RegistryTest, NamesCompareWithoutCaseIncludingNonAscii) {
  struct Case {
    const char* written;
    const char* read;
  };
  const Case cases[] = {
      {"Software", "SOFTWARE"}, {"ÄPFEL", "äpfel"}, {"Ωμέγα", "ΩΜΈΓΑ"}, {"straße", "STRASSE"}};
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("Software\\Scenerist", true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const QString w = QString::fromUtf8(c.written), r = QString::fromUtf8(c.read);
    // Full case folding would equate "ß" and "SS"; the store folds one letter to one.
    const bool same = w.toCaseFolded() == r.toCaseFolded();
    reg.WriteString(w, QStringLiteral("v"));
    EXPECT_EQ(reg.ValueExists(r), same);
    reg.CreateKey(w + QStringLiteral("\\Inner"));
    EXPECT_EQ(reg.KeyExists(r + QStringLiteral("\\INNER")), same);
  }
  TRegistry other(*store_);
  EXPECT_TRUE(other.OpenKeyReadOnly("SOFTWARE\\scenerist"));
  EXPECT_EQ(other.ReadString("äpfel"), "v");
}

TEST_F(RegistryTest, LeadingBackslashChangesNothing) {
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Scenerist", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Scenerist");
  reg.WriteInteger("N", 7);
  TRegistry again(*store_);
  ASSERT_TRUE(again.OpenKeyReadOnly("Software\\Scenerist"));
  EXPECT_EQ(again.ReadInteger("N"), 7);
  ASSERT_TRUE(again.OpenKeyReadOnly("\\Software"));
  EXPECT_TRUE(again.KeyExists("Scenerist"));
  EXPECT_EQ(again.GetKeyNames(), QStringList{"Scenerist"});
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderAndOverwriteKeepsPlace) {
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("Zeta", "1");
  reg.WriteString("Alpha", "2");
  reg.WriteInteger("Mid", 3);
  reg.WriteString("ZETA", "changed");  // overwrite: keeps its place and its first spelling
  reg.WriteInteger("alpha", 5);        // even when the type changes
  reg.DeleteValue("Mid");
  reg.WriteString("Mid", "back");  // a deleted name comes back at the end
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"Zeta", "Alpha", "Mid"}));
  EXPECT_EQ(reg.ReadString("zeta"), "changed");
  EXPECT_EQ(reg.ReadInteger("ALPHA"), 5);
  const QList<QPair<QString, QString>> strings = reg.ReadSectionStrings("");
  EXPECT_EQ(strings, (QList<QPair<QString, QString>>{{"Zeta", "changed"}, {"Mid", "back"}}));
  QStringList seen;
  reg.ForEachSectionString("", [&](QString&& name, QString&& text) { seen << name + "=" + text; });
  EXPECT_EQ(seen, (QStringList{"Zeta=changed", "Mid=back"}));
}

TEST_F(RegistryTest, TypedReads) {
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("Types", true));
  reg.WriteString("S", "text");
  reg.WriteExpandString("E", "%HOME%/x");
  reg.WriteInteger("N", -2);
  reg.WriteBool("B", true);
  reg.WriteBinaryData("Bin", QByteArray("\0\1\xff", 3));
  reg.WriteBinaryData("Empty", QByteArray());
  reg.WriteString("", "default");

  EXPECT_EQ(reg.ReadString("E"), "%HOME%/x");  // taken as stored
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_EQ(reg.ReadInteger("N"), -2);
  EXPECT_TRUE(reg.ReadBool("N"));  // any non-zero number
  EXPECT_TRUE(reg.ReadBool("B"));
  EXPECT_EQ(reg.ReadBinaryData("Bin"), QByteArray("\0\1\xff", 3));
  EXPECT_EQ(reg.ReadBinaryData("Empty"), QByteArray());
  EXPECT_EQ(reg.GetDataType("E"), RegType::ExpandString);
  EXPECT_EQ(reg.GetDataType("Bin"), RegType::Binary);
  EXPECT_EQ(reg.GetDataType("Nope"), std::nullopt);

  struct Raising {
    const char* what;
    std::function<void()> read;
  };
  const Raising raising[] = {
      {"string as number", [&] { reg.ReadInteger("S"); }},
      {"missing number", [&] { reg.ReadInteger("Missing"); }},
      {"missing Boolean", [&] { reg.ReadBool("Missing"); }},
      {"binary as Boolean", [&] { reg.ReadBool("Bin"); }},
      {"number as string", [&] { reg.ReadString("N"); }},
      {"binary as string", [&] { reg.ReadString("Bin"); }},
      {"string as binary", [&] { reg.ReadBinaryData("S"); }},
      {"missing binary", [&] { reg.ReadBinaryData("Missing"); }},
  };
  for (const Raising& r : raising) {
    SCOPED_TRACE(r.what);
    EXPECT_THROW(r.read(), RegistryError);
  }
  try {
    reg.ReadInteger("S");
  } catch (const RegistryError& e) {
    EXPECT_STREQ(e.what(), "Value \"S\" in key \"Types\" is not a number");
  }
}

TEST_F(RegistryTest, SectionsAreSubkeysOfTheOpenKey) {
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("Software\\Scenerist", true));
  EXPECT_EQ(reg.ReadSectionString("Lists", "a", "def"), "def");
  reg.WriteSectionString("Lists\\Holiday", "File0000000", "\"/p/a.jpg\",0,0,0");
  reg.WriteSectionString("Lists\\Holiday", "File0000001", "\"/p/b.jpg\",0,0,0");
  reg.WriteSectionString("", "Top", "t");
  reg.CreateKey("Lists\\Empty");
  EXPECT_EQ(reg.ReadSectionString("lists\\holiday", "FILE0000001", "def"), "\"/p/b.jpg\",0,0,0");
  EXPECT_EQ(reg.ReadSectionString("Lists\\Holiday", "Missing", "def"), "def");
  EXPECT_EQ(reg.ReadSectionString("", "Top", "def"), "t");
  EXPECT_EQ(reg.ReadSection("Lists\\Holiday"), (QStringList{"File0000000", "File0000001"}));
  EXPECT_EQ(reg.ReadSection("Lists\\Empty"), QStringList());
  EXPECT_EQ(reg.ReadSection("Lists\\Missing"), QStringList());
  EXPECT_EQ(reg.ReadSectionStrings("Lists\\Missing").size(), 0);
  EXPECT_EQ(reg.ReadSections(), QStringList{"Lists"});
  ASSERT_TRUE(reg.OpenKey("Software\\Scenerist\\Lists", false));
  EXPECT_EQ(reg.ReadSections(), (QStringList{"Holiday", "Empty"}));
  reg.EraseSection("Holiday");
  EXPECT_EQ(reg.ReadSections(), QStringList{"Empty"});
}

TEST_F(RegistryTest, DeleteKeyRemovesEverythingBelow) {
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("A\\B\\C", true));
  reg.WriteString("v", "1");
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("A", false));
  EXPECT_FALSE(reg.DeleteKey("Missing"));
  EXPECT_FALSE(reg.DeleteKey(""));  // never the open key itself
  EXPECT_TRUE(reg.DeleteKey("b"));
  EXPECT_FALSE(reg.KeyExists("B"));
  reg.CloseKey();
  EXPECT_FALSE(reg.OpenKeyReadOnly("A\\B\\C"));
  // Recreated, the key holds nothing of the old one.
  ASSERT_TRUE(reg.OpenKey("A\\B\\C", true));
  EXPECT_EQ(reg.GetValueNames(), QStringList());
}

TEST_F(RegistryTest, MoveKeyOnlyWhenOldExistsAndNewDoesNot) {
  struct Case {
    const char* name;
    bool oldExists, newExists, moves;
  };
  const Case cases[] = {
      {"old and no new", true, false, true},
      {"old and new", true, true, false},
      {"no old, no new", false, false, false},
      {"no old, new", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRegistry reg(*store_);
    reg.CloseKey();
    reg.DeleteKey("M");
    ASSERT_TRUE(reg.OpenKey("M", true));
    if (c.oldExists) {
      reg.WriteSectionString("Old", "First", "1");
      reg.WriteSectionString("Old", "Second", "2");
      reg.WriteSectionString("Old\\Sub\\Deep", "D", "d");
    }
    if (c.newExists) reg.WriteSectionString("To\\New", "Kept", "k");
    reg.MoveKey("Old", "TO\\NEW");
    EXPECT_EQ(reg.KeyExists("Old"), c.oldExists && !c.moves);
    if (c.moves) {
      EXPECT_EQ(reg.ReadSection("To\\New"), (QStringList{"First", "Second"}));
      EXPECT_EQ(reg.ReadSectionString("To\\New\\Sub\\Deep", "D", ""), "d");
      ASSERT_TRUE(reg.OpenKey("M\\To", false));
      EXPECT_EQ(reg.GetKeyNames(), QStringList{"NEW"});  // spelled as the move named it
    } else if (c.newExists) {
      EXPECT_EQ(reg.ReadSection("To\\New"), QStringList{"Kept"});
    }
  }
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("Loop\\A", true));
  reg.CloseKey();
  EXPECT_THROW(reg.MoveKey("Loop", "loop\\A\\Inside"), RegistryError);
  EXPECT_TRUE(reg.KeyExists("Loop\\A"));
}

TEST_F(RegistryTest, MovedKeyListsAfterKeysCreatedBeforeTheMove) {
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("Lists", true));
  reg.CreateKey("First");
  reg.CreateKey("Second");
  reg.MoveKey("First", "Renamed");
  EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Second", "Renamed"}));
}

TEST_F(RegistryTest, ReadsOfAMissingStoreCreateNothing) {
  TRegistry reg(*store_);
  EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Scenerist"));
  EXPECT_FALSE(reg.OpenKey("Software\\Scenerist", false));
  EXPECT_FALSE(reg.KeyExists("Software"));
  EXPECT_EQ(reg.GetKeyNames(), QStringList());
  EXPECT_EQ(reg.ReadString("x"), "");
  EXPECT_EQ(reg.ReadSectionString("S", "x", "def"), "def");
  EXPECT_FALSE(reg.DeleteKey("Software"));
  EXPECT_FALSE(reg.DeleteValue("x"));
  reg.MoveKey("A", "B");
  {
    RegistryStore::Transaction tx(*store_);
    tx.Commit();
  }
  EXPECT_FALSE(QFileInfo::exists(dir_ + "/sub"));
  EXPECT_THROW(reg.ReadInteger("x"), RegistryError);
}

TEST_F(RegistryTest, ReadOnlyHandleRefusesWrites) {
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("K", true));
  ASSERT_TRUE(reg.OpenKeyReadOnly("K"));
  EXPECT_THROW(reg.WriteString("a", "b"), RegistryError);
  EXPECT_THROW(reg.CreateKey("Sub"), RegistryError);
  EXPECT_FALSE(reg.ValueExists("a"));
}

TEST_F(RegistryTest, FailedWriteRaisesWithAClearMessage) {
  // The store's folder cannot be made: a file stands where it would go.
  QFile blocker(dir_ + "/sub");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TRegistry reg(*store_);
  EXPECT_FALSE(reg.OpenKey("K", false));
  try {
    reg.OpenKey("Software\\Scenerist", true);
    FAIL() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_STREQ(
        e.what(),
        qPrintable(QStringLiteral("Cannot create key \"Software\\Scenerist\": Cannot open the "
                                  "registry store \"%1\"")
                       .arg(path_)));
  }
}

TEST_F(RegistryTest, TransactionLandsWholeOnCommitAndNothingWithout) {
  TRegistry reg(*store_);
  ASSERT_TRUE(reg.OpenKey("T", true));
  reg.WriteString("Before", "b");
  auto other = Reopen();
  auto seen = [&] {
    TRegistry r(*other);
    return r.OpenKeyReadOnly("T") ? r.GetValueNames() : QStringList{"<none>"};
  };
  {
    RegistryStore::Transaction outer(*store_);
    reg.WriteString("One", "1");
    {
      RegistryStore::Transaction inner(*store_);
      reg.WriteString("Two", "2");
      inner.Commit();
    }
    EXPECT_EQ(seen(), QStringList{"Before"});  // only the outermost scope commits
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"Before", "One", "Two"}));
    outer.Commit();
  }
  EXPECT_EQ(seen(), (QStringList{"Before", "One", "Two"}));
  {
    RegistryStore::Transaction dropped(*store_);
    reg.DeleteValue("One");
    reg.WriteString("Three", "3");
  }
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"Before", "One", "Two"}));
  // An inner scope that fails takes the whole transaction with it.
  {
    RegistryStore::Transaction outer(*store_);
    reg.WriteString("Four", "4");
    { RegistryStore::Transaction inner(*store_); }
    EXPECT_THROW(reg.WriteString("Five", "5"), RegistryError);
    EXPECT_THROW(outer.Commit(), RegistryError);
  }
  EXPECT_EQ(seen(), (QStringList{"Before", "One", "Two"}));
  reg.WriteString("After", "a");  // the store is usable again
  EXPECT_EQ(seen().size(), 4);
}

TEST_F(RegistryTest, DefaultPathFollowsXdgConfigHome) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/x/conf");
  EXPECT_EQ(RegistryStore::DefaultPath(), "/x/conf/Scenerist/registry.db");
  qputenv("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(RegistryStore::DefaultPath(), QDir::homePath() + "/.config/Scenerist/registry.db");
  qputenv("XDG_CONFIG_HOME", saved);
  RegistryStore::SetDefault(store_.get());
  EXPECT_EQ(&RegistryStore::Default(), store_.get());
  RegistryStore::SetDefault(nullptr);
  EXPECT_EQ(RegistryStore::Default().FilePath(), RegistryStore::DefaultPath());
}

}  // namespace
}  // namespace scenerist
