// The trash, the colour depth text, the desktop colour and the process list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/TestEnv.h"
#include "system/ColorDepth.h"
#include "system/DesktopColor.h"
#include "system/ProcessList.h"
#include "system/Registry.h"
#include "system/Trash.h"

namespace scenerist {
namespace {

namespace fs = std::filesystem;

// Only depths 1, 16, 24, 32 and 64 have a text. Any other number in the table, zero and a negative
// one included, gives an empty string, not a number made into a text.
TEST(ColorDepthText, NamesOfDepths) {
  struct {
    int depth;
    const char* text;
  } const cases[] = {{1, "MonoChrome"}, {4, ""},        {8, ""},  {15, ""},
                     {16, "16-Bit"},    {24, "24-Bit"}, {30, ""}, {32, "32-Bit"},
                     {48, ""},          {64, "64-Bit"}, {0, ""},  {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(colorDepthText(c.depth), c.text) << c.depth;
}

TEST(ColorDepthText, PrimaryScreen) {
  EXPECT_EQ(colorDepthText(), "");  // no GUI application yet
  // QGuiApplication keeps a reference to argc and uses argv as long as it lives, so both are
  // static and outlive it. The application itself is local and must come after the empty check
  // above, which needs it absent.
  static int argc = 1;
  static char name[] = "utilities";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  EXPECT_EQ(colorDepthText(), colorDepthText(QGuiApplication::primaryScreen()->depth()));
}

// --- Trash ---

std::string writeFile(const fs::path& path, const std::string& content = "picture") {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the content is on disk before the
  // path is returned.
  std::ofstream(path) << content;
  return path.string();
}

// Runs with its own HOME and XDG_DATA_HOME and current folder, restored afterwards.
class TrashTest : public ::testing::Test {
 protected:
  // The folder and the variables are read in the constructor because SetUp already changes them.
  // The values are kept as strings, since a later setenv may invalidate what getenv returned.
  TrashTest() : cwd_(fs::current_path()) {
    for (const char* var : {"HOME", "XDG_DATA_HOME"})
      saved_.push_back({var, std::getenv(var) ? std::getenv(var) : ""});
  }
  void SetUp() override { freshHome(); }
  void TearDown() override {
    fs::current_path(cwd_);
    for (const auto& [var, value] : saved_) setenv(var.c_str(), value.c_str(), 1);
  }

  // Gives a new, empty home and current folder on every call. XDG_DATA_HOME is left alone, so each
  // test sets or unsets it itself after this.
  void freshHome() {
    home_ = test::makeTempDir("home");
    work_ = test::makeTempDir("cwd");
    setenv("HOME", home_.c_str(), 1);
    fs::current_path(work_);
  }

  // Expects the file under its own name in the trash, so it suits only the first file of that name
  // sent there.
  void expectInTrash(const fs::path& trash, const std::string& original) {
    const std::string name = fs::path(original).filename();
    EXPECT_FALSE(fs::exists(original));
    EXPECT_TRUE(fs::exists(trash / "files" / name)) << trash;
    QFile info(QString::fromStdString((trash / "info" / (name + ".trashinfo")).string()));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // value() gives an empty array for a line that isn't there, so a short info file fails the
    // comparisons instead of reading past the end.
    const QList<QByteArray> lines = info.readAll().split('\n');
    EXPECT_EQ(lines.value(0), "[Trash Info]");
    // The line is decoded before it is compared, so the test holds whichever characters were
    // escaped: a space may stand as %20.
    EXPECT_EQ(QUrl::fromPercentEncoding(lines.value(1)),
              QString::fromStdString("Path=" + original));
    // A trash path that came out relative would be resolved against the current folder, which is
    // work_.
    EXPECT_FALSE(fs::exists(work_ / "files")) << "moved into the current folder";
  }

  const fs::path cwd_;
  std::vector<std::pair<std::string, std::string>> saved_;
  fs::path home_, work_;
};

TEST_F(TrashTest, FileLandsInTheHomeTrash) {
  // The usual home, a data folder that is missing, and none set at all.
  struct {
    const char* what;
    bool setDataHome;
    bool createDataHome;
  } const cases[] = {{"existing data home", true, true},
                     {"XDG_DATA_HOME names a missing folder", true, false},
                     {"no XDG_DATA_HOME and no ~/.local/share", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sends the same file name, so a new home keeps the trash of the case before from
    // affecting its name.
    freshHome();
    // All three cases expect the same place: without XDG_DATA_HOME the data folder defaults to
    // .local/share under HOME.
    const fs::path dataHome = home_ / ".local/share";
    if (c.setDataHome)
      setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    if (c.createDataHome) fs::create_directories(dataHome);
    const std::string file = writeFile(home_ / "Pictures" / "sea, dawn.jpg");
    EXPECT_TRUE(moveToTrash(QString::fromStdString(file)));
    expectInTrash(dataHome / "Trash", file);
  }
}

TEST_F(TrashTest, SameNameTwiceKeepsBoth) {
  const fs::path trash = home_ / ".local/share/Trash";
  setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
  for (const char* folder : {"a", "b"}) {
    // Both files are called lake.png, so the second can't take the same name in the trash.
    const std::string file = writeFile(home_ / folder / "lake.png", folder);
    EXPECT_TRUE(moveToTrash(QString::fromStdString(file)));
  }
  // Two entries in each folder show that neither file nor its info replaced the other. The name
  // given to the second is left open.
  EXPECT_EQ(std::distance(fs::directory_iterator(trash / "files"), fs::directory_iterator()), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(trash / "info"), fs::directory_iterator()), 2);
}

TEST_F(TrashTest, NothingToSendAnswersFalse) {
  setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
  fs::create_directories(home_ / "folder");
  // The target is never created: the link itself exists, but following it finds nothing.
  fs::create_symlink(home_ / "gone.jpg", home_ / "dangling.jpg");
  for (const fs::path& p :
       {home_ / "missing.jpg", home_ / "folder", home_ / "dangling.jpg", fs::path()})
    EXPECT_FALSE(moveToTrash(QString::fromStdString(p.string()))) << p;
  EXPECT_TRUE(fs::exists(home_ / "folder"));
  EXPECT_FALSE(fs::exists(home_ / ".local/share/Trash/files/folder"));
}

// --- Desktop colour ---

class DesktopColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<RegistryStore>(
        QString::fromStdString(test::makeTempDir("colors") + "/registry.db"));
  }

  void storeBackground(const QString& text) {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey("Control Panel\\Colors", true));
    reg.writeString("Background", text);
  }

  std::unique_ptr<RegistryStore> store_;
};

// Black for the colour pick; nothing for the desktop, which then keeps its own.
TEST_F(DesktopColorTest, MissingKeyOrValueIsBlackOrNothingStored) {
  // Run after each step below: no key at all, another key, the right key without the value, then a
  // value of the wrong type.
  const auto check = [this] {
    EXPECT_EQ(desktopBackgroundColor(*store_), 0u);
    EXPECT_EQ(storedDesktopBackgroundColor(*store_), std::nullopt);
  };
  check();
  RegistryKey(*store_).openKey("Control Panel\\Desktop", true);
  check();
  RegistryKey(*store_).openKey("Control Panel\\Colors", true);
  check();
  RegistryKey reg(*store_);
  reg.openKey("Control Panel\\Colors", true);
  reg.writeInteger("Background", 0x123456);  // not a text: as if missing
  check();
}

// The first number goes into the lowest byte: "0 128 255" is 0 + 128 * 256 + 255 * 65536 =
// 0xFF8000. Each number is cut to 8 bits, so 300 gives 44 and -1 gives 255.
TEST_F(DesktopColorTest, StoredTexts) {
  struct {
    const char* stored;
    uint32_t color;
  } const cases[] = {
      {"0 0 0", 0},
      {"255 255 255", 0xFFFFFF},
      {"0 128 255", 0xFF8000},
      {"58 110 165", 58 + 110 * 256 + 165 * 65536},
      {"300 0 0", 44},  // low 8 bits
      {"-1 256 511", 0xFF00FF},
      {"1,2,3", 0x030201},
      {"  4 ,5\t6  ", 0x060504},
      {"\"7\" 8 9", 0x090807},
      {"10 20 30 40", 0x1E140A},  // fields after the third are ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    storeBackground(c.stored);
    EXPECT_EQ(desktopBackgroundColor(*store_), c.color);
    EXPECT_EQ(storedDesktopBackgroundColor(*store_), c.color);  // black too is a stored colour
  }
  // An empty text counts as nothing stored, while one of blanks only raises, as the next test
  // shows.
  storeBackground("");
  EXPECT_EQ(desktopBackgroundColor(*store_), 0u);
  EXPECT_EQ(storedDesktopBackgroundColor(*store_), std::nullopt);
}

TEST_F(DesktopColorTest, MalformedTextRaises) {
  // Too few numbers, signs that aren't decimal digits, an empty field between commas and a number
  // too large for 32 bits all raise. The last isn't cut to its low bits as 300 is.
  for (const char* stored : {"12 34", "   ", "red green blue", "1 2 x", "1.5 2 3", "0x10 0 0",
                             "1 2 99999999999", "1,,3", "1 2 3x"}) {
    SCOPED_TRACE(stored);
    storeBackground(stored);
    EXPECT_THROW(desktopBackgroundColor(*store_), ConvertError);
    // The optional result stands for a missing colour only; a malformed one raises here too.
    EXPECT_THROW(storedDesktopBackgroundColor(*store_), ConvertError);
  }
}

// --- Processes ---

TEST(GetProcessList, HoldsThisProgramInUpperCase) {
  getProcessList(nullptr);  // nothing to fill, nothing happens
  // An entry already in the list must survive the call. It is in upper case so that the last check
  // holds for it as well.
  QStringList list{"KEPT"};
  getProcessList(&list);
  EXPECT_TRUE(list.contains("KEPT"));
  char self[4096];
  // readlink writes no terminating zero, so the name is built from the returned length. The check
  // on n also keeps a -1 from becoming a huge size.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const QString name = QString::fromLocal8Bit(
      fs::path(std::string(self, static_cast<size_t>(n))).filename().c_str());
  EXPECT_TRUE(list.contains(name.toUpper())) << name.toStdString();
  QStringList sorted = list;
  sorted.sort();
  // The whole list is sorted, the entry from before the call included.
  EXPECT_EQ(list, sorted);
  for (const QString& entry : list) EXPECT_EQ(entry, entry.toUpper());
}

}  // namespace
}  // namespace scenerist
