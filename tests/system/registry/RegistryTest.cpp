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

// Drives RegistryKey and RegistryStore against a database file on disk. Test bodies open a key on
// store_, write through it, then read back through the same handle, a second handle on that store,
// or a second store on the same path. Paths given to the open calls start at the root, while names
// given to the other calls are taken relative to the open key, or to the root when none is open.
// gtest builds a new fixture for each test, so a test has to create the keys it needs.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = QString::fromStdString(test::makeTempDir("reg"));
    // The "sub" folder is deliberately not made here: one test checks that reads leave it absent,
    // another puts a plain file in its place.
    path_ = dir_ + QStringLiteral("/sub/registry.db");
    store_ = std::make_unique<RegistryStore>(path_);
  }
  // Another connection, as a second process would see the file.
  std::unique_ptr<RegistryStore> reopen() { return std::make_unique<RegistryStore>(path_); }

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
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Software\\Scenerist", true));
  // Pairs share one open key, so a name written in an earlier round is still there in later ones;
  // no two pairs may fold to the same name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const QString w = QString::fromUtf8(c.written), r = QString::fromUtf8(c.read);
    // Full case folding would equate "ß" and "SS"; the store folds one letter to one.
    const bool same = w.toCaseFolded() == r.toCaseFolded();
    // Just the first spelling is written, so finding the second depends on folding alone.
    reg.writeString(w, QStringLiteral("v"));
    EXPECT_EQ(reg.valueExists(r), same);
    // Covers key names as well as value names. Both segments of the path differ in case on the
    // read, so folding has to work at each level.
    reg.createKey(w + QStringLiteral("\\Inner"));
    EXPECT_EQ(reg.keyExists(r + QStringLiteral("\\INNER")), same);
  }
  // A second handle repeats the check for the path given to the open call: what was created as
  // Software\Scenerist opens as SOFTWARE\scenerist.
  RegistryKey other(*store_);
  EXPECT_TRUE(other.openKeyReadOnly("SOFTWARE\\scenerist"));
  EXPECT_EQ(other.readString("äpfel"), "v");
}

TEST_F(RegistryTest, LeadingBackslashChangesNothing) {
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("\\Software\\Scenerist", true));
  EXPECT_EQ(reg.currentPath(), "Software\\Scenerist");
  reg.writeInteger("N", 7);
  RegistryKey again(*store_);
  ASSERT_TRUE(again.openKeyReadOnly("Software\\Scenerist"));
  EXPECT_EQ(again.readInteger("N"), 7);
  // This handle already has Software\Scenerist open. The path is still taken from the root; taken
  // from the open key it would name a Software key that does not exist there.
  ASSERT_TRUE(again.openKeyReadOnly("\\Software"));
  EXPECT_TRUE(again.keyExists("Scenerist"));
  EXPECT_EQ(again.getKeyNames(), QStringList{"Scenerist"});
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderAndOverwriteKeepsPlace) {
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("K", true));
  reg.writeString("Zeta", "1");
  reg.writeString("Alpha", "2");
  reg.writeInteger("Mid", 3);
  reg.writeString("ZETA", "changed");  // overwrite: keeps its place and its first spelling
  reg.writeInteger("alpha", 5);        // even when the type changes
  reg.deleteValue("Mid");
  reg.writeString("Mid", "back");  // a deleted name comes back at the end
  EXPECT_EQ(reg.getValueNames(), (QStringList{"Zeta", "Alpha", "Mid"}));
  EXPECT_EQ(reg.readString("zeta"), "changed");
  EXPECT_EQ(reg.readInteger("ALPHA"), 5);
  // The empty section name means the open key itself. Alpha became a number above, so of the three
  // values two are listed.
  const QList<QPair<QString, QString>> strings = reg.readSectionStrings("");
  EXPECT_EQ(strings, (QList<QPair<QString, QString>>{{"Zeta", "changed"}, {"Mid", "back"}}));
  QStringList seen;
  // The callback form has to visit the same pairs in the same order as the list form.
  reg.forEachSectionString("", [&](QString&& name, QString&& text) { seen << name + "=" + text; });
  EXPECT_EQ(seen, (QStringList{"Zeta=changed", "Mid=back"}));
}

TEST_F(RegistryTest, TypedReads) {
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Types", true));
  reg.writeString("S", "text");
  reg.writeExpandString("E", "%HOME%/x");
  reg.writeInteger("N", -2);
  reg.writeBool("B", true);
  // The explicit length is needed because the first byte is zero; without it QByteArray would
  // measure the literal as a C string and store nothing.
  reg.writeBinaryData("Bin", QByteArray("\0\1\xff", 3));
  reg.writeBinaryData("Empty", QByteArray());
  reg.writeString("", "default");

  EXPECT_EQ(reg.readString("E"), "%HOME%/x");  // taken as stored
  // A missing string reads as empty, unlike a missing number, Boolean or binary value, which raise
  // in the table below.
  EXPECT_EQ(reg.readString("Missing"), "");
  EXPECT_EQ(reg.readString(""), "default");
  EXPECT_EQ(reg.readInteger("N"), -2);
  EXPECT_TRUE(reg.readBool("N"));  // any non-zero number
  EXPECT_TRUE(reg.readBool("B"));
  EXPECT_EQ(reg.readBinaryData("Bin"), QByteArray("\0\1\xff", 3));
  // An empty binary value is still a value: it reads back as empty, where a missing one raises.
  EXPECT_EQ(reg.readBinaryData("Empty"), QByteArray());
  EXPECT_EQ(reg.getDataType("E"), RegType::ExpandString);
  EXPECT_EQ(reg.getDataType("Bin"), RegType::Binary);
  EXPECT_EQ(reg.getDataType("Nope"), std::nullopt);

  // The reads are stored as callables so that each runs inside EXPECT_THROW, with its row name in
  // the trace.
  struct Raising {
    const char* what;
    std::function<void()> read;
  };
  const Raising raising[] = {
      {"string as number", [&] { reg.readInteger("S"); }},
      {"missing number", [&] { reg.readInteger("Missing"); }},
      {"missing Boolean", [&] { reg.readBool("Missing"); }},
      {"binary as Boolean", [&] { reg.readBool("Bin"); }},
      {"number as string", [&] { reg.readString("N"); }},
      {"binary as string", [&] { reg.readString("Bin"); }},
      {"string as binary", [&] { reg.readBinaryData("S"); }},
      {"missing binary", [&] { reg.readBinaryData("Missing"); }},
  };
  for (const Raising& r : raising) {
    SCOPED_TRACE(r.what);
    EXPECT_THROW(r.read(), RegistryError);
  }
  // The table already asserts that this read raises; here the text is pinned, with both the value
  // name and the key path in it.
  try {
    reg.readInteger("S");
  } catch (const RegistryError& e) {
    EXPECT_STREQ(e.what(), "Value \"S\" in key \"Types\" is not a number");
  }
}

TEST_F(RegistryTest, SectionsAreSubkeysOfTheOpenKey) {
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Software\\Scenerist", true));
  // Lists does not exist yet, so the default comes back rather than an error.
  EXPECT_EQ(reg.readSectionString("Lists", "a", "def"), "def");
  reg.writeSectionString("Lists\\Holiday", "File0000000", "\"/p/a.jpg\",0,0,0");
  reg.writeSectionString("Lists\\Holiday", "File0000001", "\"/p/b.jpg\",0,0,0");
  reg.writeSectionString("", "Top", "t");
  reg.createKey("Lists\\Empty");
  EXPECT_EQ(reg.readSectionString("lists\\holiday", "FILE0000001", "def"), "\"/p/b.jpg\",0,0,0");
  EXPECT_EQ(reg.readSectionString("Lists\\Holiday", "Missing", "def"), "def");
  EXPECT_EQ(reg.readSectionString("", "Top", "def"), "t");
  EXPECT_EQ(reg.readSection("Lists\\Holiday"), (QStringList{"File0000000", "File0000001"}));
  EXPECT_EQ(reg.readSection("Lists\\Empty"), QStringList());
  // A missing section and an empty one give the same empty list; readSections or keyExists tells
  // them apart.
  EXPECT_EQ(reg.readSection("Lists\\Missing"), QStringList());
  EXPECT_EQ(reg.readSectionStrings("Lists\\Missing").size(), 0);
  // Direct subkeys alone are listed: neither Lists\Holiday nor the value Top appears.
  EXPECT_EQ(reg.readSections(), QStringList{"Lists"});
  ASSERT_TRUE(reg.openKey("Software\\Scenerist\\Lists", false));
  EXPECT_EQ(reg.readSections(), (QStringList{"Holiday", "Empty"}));
  // Erasing removes the subkey itself and not just its values, so Holiday drops out of the list.
  reg.eraseSection("Holiday");
  EXPECT_EQ(reg.readSections(), QStringList{"Empty"});
}

TEST_F(RegistryTest, DeleteKeyRemovesEverythingBelow) {
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("A\\B\\C", true));
  reg.writeString("v", "1");
  reg.closeKey();
  ASSERT_TRUE(reg.openKey("A", false));
  EXPECT_FALSE(reg.deleteKey("Missing"));
  EXPECT_FALSE(reg.deleteKey(""));  // never the open key itself
  // The name differs in case from the stored B, and B still holds the subkey C with a value in it.
  EXPECT_TRUE(reg.deleteKey("b"));
  EXPECT_FALSE(reg.keyExists("B"));
  reg.closeKey();
  EXPECT_FALSE(reg.openKeyReadOnly("A\\B\\C"));
  // Recreated, the key holds nothing of the old one.
  ASSERT_TRUE(reg.openKey("A\\B\\C", true));
  // If the value rows of the old C had outlived the delete, "v" would show up here.
  EXPECT_EQ(reg.getValueNames(), QStringList());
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
    RegistryKey reg(*store_);
    reg.closeKey();
    // Clears what the previous round left under M. In the first round there is nothing to delete
    // and the false result is ignored.
    reg.deleteKey("M");
    ASSERT_TRUE(reg.openKey("M", true));
    if (c.oldExists) {
      // Two values and a nested key with its own value show whether the whole subtree moves, order
      // included.
      reg.writeSectionString("Old", "First", "1");
      reg.writeSectionString("Old", "Second", "2");
      reg.writeSectionString("Old\\Sub\\Deep", "D", "d");
    }
    if (c.newExists) reg.writeSectionString("To\\New", "Kept", "k");
    // The target is spelled unlike the existing To\New, so the clash must be found without regard
    // to case. When To is missing, the move creates it. The three rows that do not move must pass
    // without an exception.
    reg.moveKey("Old", "TO\\NEW");
    // Old survives just when it existed and was not moved: for "old and new" that is true &&
    // !false, so it must still be there.
    EXPECT_EQ(reg.keyExists("Old"), c.oldExists && !c.moves);
    if (c.moves) {
      EXPECT_EQ(reg.readSection("To\\New"), (QStringList{"First", "Second"}));
      EXPECT_EQ(reg.readSectionString("To\\New\\Sub\\Deep", "D", ""), "d");
      ASSERT_TRUE(reg.openKey("M\\To", false));
      EXPECT_EQ(reg.getKeyNames(), QStringList{"NEW"});  // spelled as the move named it
    } else if (c.newExists) {
      EXPECT_EQ(reg.readSection("To\\New"), QStringList{"Kept"});
    }
  }
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Loop\\A", true));
  reg.closeKey();
  // A key cannot move below itself. Unlike an occupied target this raises, and the lower-case
  // "loop" requires the check to ignore case too.
  EXPECT_THROW(reg.moveKey("Loop", "loop\\A\\Inside"), RegistryError);
  EXPECT_TRUE(reg.keyExists("Loop\\A"));
}

TEST_F(RegistryTest, MovedKeyListsAfterKeysCreatedBeforeTheMove) {
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("Lists", true));
  reg.createKey("First");
  reg.createKey("Second");
  // A move puts the key behind its new siblings instead of keeping the place First had.
  reg.moveKey("First", "Renamed");
  EXPECT_EQ(reg.getKeyNames(), (QStringList{"Second", "Renamed"}));
}

TEST_F(RegistryTest, ReadsOfAMissingStoreCreateNothing) {
  RegistryKey reg(*store_);
  EXPECT_FALSE(reg.openKeyReadOnly("Software\\Scenerist"));
  EXPECT_FALSE(reg.openKey("Software\\Scenerist", false));
  EXPECT_FALSE(reg.keyExists("Software"));
  EXPECT_EQ(reg.getKeyNames(), QStringList());
  EXPECT_EQ(reg.readString("x"), "");
  EXPECT_EQ(reg.readSectionString("S", "x", "def"), "def");
  EXPECT_FALSE(reg.deleteKey("Software"));
  EXPECT_FALSE(reg.deleteValue("x"));
  // With no old key the move does nothing, and it must not create the store to find that out.
  reg.moveKey("A", "B");
  {
    // Even a committed transaction leaves no file behind when nothing was written inside it.
    RegistryStore::Transaction tx(*store_);
    tx.commit();
  }
  EXPECT_FALSE(QFileInfo::exists(dir_ + "/sub"));
  EXPECT_THROW(reg.readInteger("x"), RegistryError);
}

TEST_F(RegistryTest, ReadOnlyHandleRefusesWrites) {
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("K", true));
  // The same handle is opened again, so the access mode follows the latest open, not the first
  // one.
  ASSERT_TRUE(reg.openKeyReadOnly("K"));
  EXPECT_THROW(reg.writeString("a", "b"), RegistryError);
  EXPECT_THROW(reg.createKey("Sub"), RegistryError);
  EXPECT_FALSE(reg.valueExists("a"));
}

TEST_F(RegistryTest, FailedWriteRaisesWithAClearMessage) {
  // The store's folder cannot be made: a file stands where it would go.
  QFile blocker(dir_ + "/sub");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  RegistryKey reg(*store_);
  // Without the create flag, a store that cannot be opened looks like a missing key: false, no
  // exception.
  EXPECT_FALSE(reg.openKey("K", false));
  try {
    reg.openKey("Software\\Scenerist", true);
    FAIL() << "no error";
  } catch (const RegistryError& e) {
    // The message names the key first and then gives the store's own reason with the full path.
    EXPECT_STREQ(
        e.what(),
        qPrintable(QStringLiteral("Cannot create key \"Software\\Scenerist\": Cannot open the "
                                  "registry store \"%1\"")
                       .arg(path_)));
  }
}

TEST_F(RegistryTest, TransactionLandsWholeOnCommitAndNothingWithout) {
  RegistryKey reg(*store_);
  ASSERT_TRUE(reg.openKey("T", true));
  reg.writeString("Before", "b");
  auto other = reopen();
  auto seen = [&] {
    RegistryKey r(*other);
    return r.openKeyReadOnly("T") ? r.getValueNames() : QStringList{"<none>"};
  };
  {
    RegistryStore::Transaction outer(*store_);
    reg.writeString("One", "1");
    {
      RegistryStore::Transaction inner(*store_);
      reg.writeString("Two", "2");
      inner.commit();
    }
    EXPECT_EQ(seen(), QStringList{"Before"});  // only the outermost scope commits
    // The writing connection sees its own uncommitted values, which the other one did not.
    EXPECT_EQ(reg.getValueNames(), (QStringList{"Before", "One", "Two"}));
    outer.commit();
  }
  EXPECT_EQ(seen(), (QStringList{"Before", "One", "Two"}));
  {
    RegistryStore::Transaction dropped(*store_);
    reg.deleteValue("One");
    reg.writeString("Three", "3");
  }
  // Leaving the scope without a commit undoes both the delete and the write, and One is back in
  // its old place.
  EXPECT_EQ(reg.getValueNames(), (QStringList{"Before", "One", "Two"}));
  // An inner scope that fails takes the whole transaction with it.
  {
    RegistryStore::Transaction outer(*store_);
    reg.writeString("Four", "4");
    { RegistryStore::Transaction inner(*store_); }
    // Once the inner scope has ended without a commit, the outer one is beyond saving: further
    // writes raise, and so does its commit.
    EXPECT_THROW(reg.writeString("Five", "5"), RegistryError);
    EXPECT_THROW(outer.commit(), RegistryError);
  }
  EXPECT_EQ(seen(), (QStringList{"Before", "One", "Two"}));
  reg.writeString("After", "a");  // the store is usable again
  EXPECT_EQ(seen().size(), 4);
}

TEST_F(RegistryTest, DefaultPathFollowsXdgConfigHome) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/x/conf");
  EXPECT_EQ(RegistryStore::defaultPath(), "/x/conf/Scenerist/registry.db");
  // The variable is read at each call, so the changed value takes effect at once. A relative path
  // is not accepted and the home directory's .config is used.
  qputenv("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(RegistryStore::defaultPath(), QDir::homePath() + "/.config/Scenerist/registry.db");
  qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
}  // namespace scenerist
