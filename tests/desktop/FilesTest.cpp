// Fresh names for desktops that cache by name, and the start-up entry on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include "desktop/Autostart.h"
#include "desktop/ChangeSound.h"
#include "desktop/ShownFile.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"
#include "support/TestEnv.h"

namespace scenerist::desktop {
namespace {

using enum WallpaperStyle;

// All three colour channels get the same value, so a test can recognise the picture by any one
// byte, whatever the channel order.
void writeSolid(const QString& path, uint8_t value) {
  imaging::Bitmap b(4, 3);
  b.fillShape(value, value, value, 255);
  imaging::writeBmp32(b, path.toStdString());
}

// The blue byte of the top left pixel, as rows are stored B, G, R.
uint8_t firstByte(const QString& path) { return imaging::readImage(path.toStdString()).row(0)[0]; }

TEST(ShownFileTest, EveryChangeGetsANewNameAndOnlyTwoStay) {
  const QString dir = QString::fromStdString(test::makeTempDir());
  const QString rendered = dir + QStringLiteral("/Scenerist Wallpaper.bmp");
  QStringList names;
  // The pictures hold 10, 20 and 30, so a later byte tells which round a file came from.
  for (uint8_t i = 1; i <= 3; ++i) {
    // The engine replaces the file by renaming a new one over it, as the BMP writer does.
    writeSolid(rendered, i * 10);
    names << freshShownName(rendered);
    ASSERT_FALSE(names.last().isEmpty());
  }
  EXPECT_EQ(QFileInfo(names[0]).fileName(), "Scenerist Wallpaper 1.bmp");
  EXPECT_EQ(QFileInfo(names[2]).fileName(), "Scenerist Wallpaper 3.bmp");
  // The third name pushed out the first; the second stays, so a desktop still reading the previous
  // picture finds its file.
  EXPECT_FALSE(QFileInfo::exists(names[0]));
  // A link made earlier keeps the pixels it was made with.
  EXPECT_EQ(firstByte(names[1]), 20);
  EXPECT_EQ(firstByte(names[2]), 30);
  EXPECT_EQ(firstByte(rendered), 30);
  EXPECT_EQ(QDir(dir + "/Shown").entryList(QDir::Files).size(), 2);
}

TEST(ShownFileTest, ComposedCodesGetAScreenSizedPicture) {
  const QString dir = QString::fromStdString(test::makeTempDir("shown ü"));
  const QString rendered = dir + QStringLiteral("/Scenerist Wallpaper.bmp");
  writeSolid(rendered, 200);
  // The origin is 2, 1, the colour is red (lowest byte) and the screen is 10 by 8. The 4 by 3
  // picture therefore covers columns 2 to 5 of rows 1 to 3.
  WallpaperRequest request{rendered, Position, 2, 1, 0x000000FF, 10, 8, {}};
  const auto prepared = prepareForDesktop(request, true);
  ASSERT_TRUE(prepared);
  // The composed picture is as large as the screen, so centring it places it one to one.
  EXPECT_EQ(prepared->mode, DesktopMode::Center);
  const imaging::Bitmap screen = imaging::readImage(prepared->path.toStdString());
  EXPECT_EQ(screen.width(), 10u);
  EXPECT_EQ(screen.height(), 8u);
  EXPECT_EQ(screen.row(0)[2], 255);  // red background (B, G, R order)
  // Row 1, column 2 is the picture's first pixel: four bytes a pixel puts it at byte 8, and its
  // blue is 200.
  EXPECT_EQ(screen.row(1)[4 * 2], 200);

  // Without a colour of ours the desktop's own, read only for composing; black when unreadable.
  int reads = 0;
  // Counts its calls, so the test can tell when the desktop is asked for its colour.
  const auto own = [&]() -> std::optional<uint32_t> {
    ++reads;
    return 0x0000FF00;
  };
  request.color.reset();
  const auto green = prepareForDesktop(request, true, true, true, own);
  ASSERT_TRUE(green);
  EXPECT_EQ(imaging::readImage(green->path.toStdString()).row(0)[1], 255);
  EXPECT_EQ(reads, 1);
  const auto black = prepareForDesktop(request, true, true, true, [] { return std::nullopt; });
  ASSERT_TRUE(black);
  const imaging::Bitmap blackScreen = imaging::readImage(black->path.toStdString());
  // The OR is 0 only if all three channels are 0.
  EXPECT_EQ(blackScreen.row(0)[0] | blackScreen.row(0)[1] | blackScreen.row(0)[2], 0);
  request.style = Center;
  ASSERT_TRUE(prepareForDesktop(request, true, true, true, own));
  // A centred picture is not composed here, so the colour was not asked for and the count stays at
  // 1.
  EXPECT_EQ(reads, 1);

  request.style = Position;
  request.screenWidth = 0;  // unknown screen: nothing to compose with
  EXPECT_FALSE(prepareForDesktop(request, true));
  request.style = Tile;
  // The screen width is still 0: a tile that is left to the desktop needs no screen size, and the
  // rendered file is handed on under its own path.
  const auto tiled = prepareForDesktop(request, false);
  ASSERT_TRUE(tiled);
  EXPECT_EQ(tiled->path, rendered);
  EXPECT_EQ(tiled->mode, DesktopMode::Tile);
}

// Results hold red in the lowest byte. "#0080ff" is red 00, green 80, blue ff, so 0x00FF8000. In
// "#08f" each digit is doubled: 00, 88, ff. Longer forms keep the top two digits of a channel:
// "#123456789" splits into 123, 456, 789 and gives 12, 45, 78, so 0x00784512. In "10,20,30,255"
// the fourth number is dropped. Names, other digit counts, numbers above 255 and fewer than three
// numbers give no colour.
TEST(ShownFileTest, DesktopColourTexts) {
  const struct {
    const char* text;
    std::optional<uint32_t> color;
  } cases[] = {
      {"#0080ff", 0x00FF8000},       {"#0080FF", 0x00FF8000},      {"#08f", 0x00FF8800},
      {"#121234345656", 0x00563412}, {"#123456789", 0x00784512},   {" 1, 2, 3 ", 0x00030201},
      {"10,20,30,255", 0x001E140A},  {"rgb(1, 2, 3)", 0x00030201}, {"", std::nullopt},
      {"black", std::nullopt},       {"#12345", std::nullopt},     {"#gg0000", std::nullopt},
      {"256,0,0", std::nullopt},     {"1,2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDesktopColor(c.text), c.color) << c.text;
}

TEST(AutostartTest, WrittenParsedBackAndRemoved) {
  // The paths hold characters with a meaning in an Exec line, in the entry file's escapes or in a
  // shell. They must come back literally: $HOME is not expanded, and the newline does not end the
  // Exec line.
  const QString programs[] = {
      QStringLiteral("/usr/bin/scenerist"),
      QStringLiteral("/opt/My Apps/scenerist"),
      QStringLiteral("/home/zoë/a \"quoted\" $HOME `x` back\\slash 100%/scenerist"),
      QStringLiteral("/tmp/new\nline;&|<>*?#()~'/scenerist"),
  };
  for (const QString& program : programs) {
    // From the second round on this replaces an existing entry, so the read below must find the
    // new program.
    ASSERT_TRUE(writeAutostart(program));
    EXPECT_TRUE(autostartExists());
    EXPECT_EQ(readAutostartProgram(), program);
  }
  ASSERT_TRUE(removeAutostart());
  EXPECT_FALSE(autostartExists());
  // Removing an entry that is already gone still counts as success.
  EXPECT_TRUE(removeAutostart());
  EXPECT_EQ(readAutostartProgram(), QString());
}

TEST(AutostartTest, ExecQuotedAsTheEntryFormatSays) {
  ASSERT_TRUE(writeAutostart(QStringLiteral("/opt/a b/x\"y\\z 5%")));
  // Read raw, because a round trip would not notice quoting and parsing that were wrong in the
  // same way.
  QFile file(autostartPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  // Inside quotes: \" and \\ for the argument; the file's own escape then doubles each \.
  EXPECT_TRUE(text.contains("\nExec=\"/opt/a b/x\\\\\"y\\\\\\\\z 5%%\"\n")) << text.toStdString();
  // A path without special characters is left unquoted.
  EXPECT_EQ(quoteExecArgument("/usr/bin/scenerist"), "/usr/bin/scenerist");
}

TEST(AutostartTest, HiddenEntryCountsAsAbsent) {
  ASSERT_TRUE(writeAutostart("/usr/bin/scenerist"));
  QFile file(autostartPath());
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("Hidden=true\n");
  // QFile buffers what is written, so the line must be flushed by closing before autostartExists
  // reads the file.
  file.close();
  EXPECT_FALSE(autostartExists());
}

// Each group of a desktop entry file as key and raw value.
QMap<QString, QMap<QString, QString>> entryGroups(const QString& path) {
  QMap<QString, QMap<QString, QString>> groups;
  QFile file(path);
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
  // one.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QString group;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    if (line.startsWith('[')) {
      group = line.mid(1, line.size() - 2);
      // Creates the group even if no key follows, so that the check on the written entry's groups
      // also sees an empty one.
      groups[group];
    } else if (line.contains('=') && !line.startsWith('#')) {
      // Splits at the first equals sign only: "Exec=a b=c" gives the key "Exec" and the value "a
      // b=c".
      groups[group][line.section('=', 0, 0)] = line.section('=', 1);
    }
  }
  return groups;
}

TEST(AutostartTest, IsTheInstalledEntryStartingThisProgramWithTheStartUpKeys) {
  const QString program = QStringLiteral("/opt/My Apps/scenerist");
  ASSERT_TRUE(writeAutostart(program));
  const auto installed =
      entryGroups(QStringLiteral(SCENERIST_TEST_DATA_DIR "/../resources/scenerist.desktop"));
  const auto written = entryGroups(autostartPath());
  ASSERT_TRUE(installed.contains("Desktop Entry"));
  EXPECT_EQ(written.keys(), QStringList{"Desktop Entry"}) << "no actions in the autostart entry";
  const QMap<QString, QString>& entry = written["Desktop Entry"];
  // The map is const, so each lookup returns a copy that shares its data. cbegin and cend do not
  // detach, which lets the two iterators belong together.
  for (auto it = installed["Desktop Entry"].cbegin(); it != installed["Desktop Entry"].cend();
       ++it) {
    // Exec names the program given to writeAutostart, and Actions would refer to groups that the
    // autostart entry does not have.
    if (it.key() == "Exec" || it.key() == "Actions") continue;
    EXPECT_EQ(entry.value(it.key()), it.value()) << it.key().toStdString();
  }
  EXPECT_FALSE(entry.contains("Actions"));
  // Undone in the reverse order of writing: first the file's escapes, then the quoting. One
  // element means that the space in the path did not split it and that no argument follows.
  EXPECT_EQ(splitExec(decodeEntryValue(entry.value("Exec"))), QStringList{program});
  EXPECT_EQ(entry.value("X-GNOME-Autostart-enabled"), "true");
  EXPECT_EQ(entry.value("X-LXQt-Need-Tray"), "true");

  if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
    GTEST_SKIP() << "desktop-file-validate is not installed";
  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start("desktop-file-validate", {autostartPath()});
  ASSERT_TRUE(validate.waitForFinished(30000));
  // The streamed readAll runs only if this check fails, so after a success the output is still
  // there for the next line.
  EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
  EXPECT_EQ(validate.readAll(), QByteArray()) << "no hints either";
}

// Neither call returns a result to check; the test passes once both have come back, first with a
// file that does not exist and then with a null path.
TEST(ChangeSoundTest, NoSoundServerIsSilentAndReturns) {
  // The test environment has no session bus or sound server.
  playChangeSound(QString::fromStdString(test::makeTempDir()) + "/missing.wav");
  playChangeSound(QString());
  SUCCEED();
}

}  // namespace
}  // namespace scenerist::desktop
