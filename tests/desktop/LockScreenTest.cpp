// KDE Plasma's lock screen: kscreenlockerrc written by our own writer or by kwriteconfig5, and
// read by kreadconfig5, the desktop's own reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "desktop/KConfigFile.h"
#include "desktop/LockScreen.h"
#include "imaging/BmpWriter.h"
#include "support/TestEnv.h"

namespace scenerist::desktop {
namespace {

bool haveKConfigTools() {
  return !QStandardPaths::findExecutable("kreadconfig5").isEmpty() &&
         !QStandardPaths::findExecutable("kwriteconfig5").isEmpty();
}

QString kreadconfig(const QString& file, const QStringList& groups, const QString& key) {
  QStringList args{"--file", file};
  for (const QString& g : groups) args << "--group" << g;
  args << "--key" << key;
  QProcess p;
  p.start("kreadconfig5", args);
  if (!p.waitForFinished(10000)) return "(no answer)";
  QString out = QString::fromUtf8(p.readAllStandardOutput());
  if (out.endsWith('\n')) out.chop(1);
  return out;
}

void writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

const QStringList kImageGroup{"Greeter", "Wallpaper", "org.kde.image", "General"};

// Values that need every escape the format has, set in a file the user already has: the
// desktop's own reader gets them back, and the lines around them stay.
TEST(KConfigFileTest, OwnWriterIsReadBackByTheDesktopsReader) {
  if (!haveKConfigTools()) GTEST_SKIP() << "kreadconfig5 is not installed";
  const QString file = QString::fromStdString(test::makeTempDir()) + "/kscreenlockerrc";
  writeText(file,
            "# the user's\n[Daemon]\nTimeout=5\n\n[Greeter]\nTheme=breeze\n\n"
            "[Greeter][Wallpaper][org.kde.image][General]\nImage[de]=file:///de.png\n"
            "Image=file:///old.png\nPreviewImage=file:///p.png\n");
  const QString values[] = {
      "file:///home/u/My Pictures/a=b [1].bmp",
      QString::fromUtf8("  leading, trailing  "),
      QString::fromUtf8("back\\slash\ttab\nline\rreturn"),
      QString::fromUtf8("Ördner/日本/\x01control"),
      "",
  };
  for (const QString& value : values) {
    SCOPED_TRACE(value.toStdString());
    ASSERT_TRUE(writeKConfigValues(file, {{{kImageGroup, "Image"}, value},
                                          {{{"Greeter"}, "WallpaperPlugin"}, "org.kde.image"}}));
    EXPECT_EQ(kreadconfig(file, kImageGroup, "Image"), value);
    EXPECT_EQ(readKConfigValue(file, {kImageGroup, "Image"}), value);
  }
  EXPECT_EQ(kreadconfig(file, {"Daemon"}, "Timeout"), "5");
  EXPECT_EQ(kreadconfig(file, {"Greeter"}, "Theme"), "breeze");
  EXPECT_EQ(kreadconfig(file, {"Greeter"}, "WallpaperPlugin"), "org.kde.image");
  EXPECT_EQ(kreadconfig(file, kImageGroup, "PreviewImage"), "file:///p.png");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.startsWith("# the user's\n[Daemon]\n"));
  EXPECT_TRUE(text.contains("Image[de]=file:///de.png\n"));
  // A group or key name with brackets is escaped as the desktop's writer does.
  ASSERT_TRUE(writeKConfigValues(file, {{{{"A[b]"}, "k=1"}, "v"}}));
  EXPECT_EQ(kreadconfig(file, {"A[b]"}, "k=1"), "v");
}

class PlasmaLockScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!haveKConfigTools()) GTEST_SKIP() << "kwriteconfig5 and kreadconfig5 are not installed";
    dir_ = QString::fromStdString(test::makeTempDir());
    file_ = dir_ + "/Scenerist Wallpaper.bmp";
    imaging::Bitmap b(8, 6);
    b.fillShape(1, 2, 3, 255);
    imaging::writeBmp32(b, file_.toStdString());
    config_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              "/kscreenlockerrc";
    QFile::remove(config_);
  }

  QString dir_, file_, config_;
};

// Written by kwriteconfig5 where it is on the PATH, else by our own writer; read back either
// way; a group the administrator locked is told, not taken for done.
TEST_F(PlasmaLockScreenTest, KscreenlockerrcTakesTheLockScreensOwnPicture) {
  enum class Writer { Ours, KWriteConfig };
  const struct {
    Writer writer;
    bool locked;
    const char* failure;  // in the text; empty for success
  } cases[] = {
      {Writer::Ours, false, ""},
      {Writer::KWriteConfig, false, ""},
      {Writer::Ours, true, "is locked"},
      {Writer::KWriteConfig, true, "kwriteconfig5 could not write"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.writer) * 10 + c.locked);
    QFile::remove(config_);
    if (c.locked)
      writeText(config_, "[Greeter][Wallpaper][org.kde.image][General][$i]\nImage=file:///a.png\n");
    QProcessEnvironment env;
    env.insert("XDG_CURRENT_DESKTOP", "KDE");
    env.insert("PATH", c.writer == Writer::Ours ? dir_ + "/no-programs" : "/usr/bin:/bin");
    auto lock = sessionLockScreen(env);
    ASSERT_EQ(lock->unavailableReason(), QString());
    const QString failure = lock->show({file_, WallpaperStyle::Tile, 0, 0, {}, 80, 60, {}});
    ++n;
    if (*c.failure) {
      EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
      EXPECT_EQ(kreadconfig(config_, kImageGroup, "Image"), "file:///a.png");
      continue;
    }
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(
        kreadconfig(config_, kImageGroup, "Image"),
        QUrl::fromLocalFile(dir_ + QStringLiteral("/Shown/Scenerist Lock Screen %1.bmp").arg(n))
            .toString());
    EXPECT_EQ(kreadconfig(config_, kImageGroup, "FillMode"), "3");  // tiled
    EXPECT_EQ(kreadconfig(config_, {"Greeter"}, "WallpaperPlugin"), "org.kde.image");
  }
}

}  // namespace
}  // namespace scenerist::desktop
