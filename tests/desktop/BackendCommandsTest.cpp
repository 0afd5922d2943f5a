// Scripts, IPC commands and argument lists handed to desktops: escaping that cannot be fooled.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "Servers.h"
#include "desktop/BackendCommands.h"
#include "support/TestEnv.h"

namespace scenerist::desktop {
namespace {

// The literal stands between double quotes, so a single quote or a letter like ë may pass
// unchanged, while a quote or backslash gets a backslash before it.
TEST(BackendCommandsTest, JsLiteralEscapesEverythingThatCouldEndIt) {
  EXPECT_EQ(jsStringLiteral("plain"), "\"plain\"");
  EXPECT_EQ(jsStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsStringLiteral("line\nbreak\r\t"), "\"line\\u000abreak\\u000d\\u0009\"");
  // U+2028 is a line separator, which older JavaScript engines take as the end of the line and so
  // as a broken literal.
  EXPECT_EQ(jsStringLiteral(QString(QChar(0x2028))), "\"\\u2028\"");
  EXPECT_EQ(jsStringLiteral("zoë 'x'"), "\"zoë 'x'\"");
}

TEST(BackendCommandsTest, SwayCommandQuotesTheFile) {
  // The file is quoted and also escaped inside the quotes, since sway splits commands at a
  // semicolon and expands names after a dollar sign. The colour is quoted because # could start a
  // comment.
  EXPECT_EQ(swayBackgroundCommand("/a b/\"x\"\\y;$z.bmp", DesktopMode::Tile, "#0080ff"),
            "output * bg \"/a\\ b/\\\"x\\\"\\\\y\\;\\$z.bmp\" tile \"#0080ff\"");
  // Letters, digits and the characters / _ - . stay bare, é included; a tab gets a backslash.
  EXPECT_EQ(swayFileArgument("/é_x-1.bmp\t"), "\"/é_x-1.bmp\\\t\"");
  // A newline in the name gives an empty command instead of an escaped one.
  EXPECT_EQ(swayBackgroundCommand("/a\nb.bmp", DesktopMode::Tile, "#0080ff"), "");
  EXPECT_EQ(swayBackgroundCommand("/f", DesktopMode::Fit, "#000000"),
            "output * bg \"/f\" fit \"#000000\"");
  EXPECT_EQ(swayBackgroundCommand("/f", DesktopMode::Stretch, "#000000"),
            "output * bg \"/f\" stretch \"#000000\"");
  EXPECT_EQ(swayBackgroundCommand("/f", DesktopMode::Center, "#000000"),
            "output * bg \"/f\" center \"#000000\"");
  EXPECT_EQ(swayColorCommand("#112233"), "output * bg \"#112233\" solid_color");
}

TEST(BackendCommandsTest, PcmanfmArgumentsKeepTheFileOneValue) {
  // Option and file are joined by = into one argument, so a name that starts with a dash or holds
  // a space is not read as an option or as two values.
  EXPECT_EQ(pcmanfmQtArguments("-x y.bmp", DesktopMode::Fit),
            (QStringList{"--set-wallpaper=-x y.bmp", "--wallpaper-mode=fit"}));
  EXPECT_EQ(pcmanfmArguments("/p.bmp", DesktopMode::Tile),
            (QStringList{"--set-wallpaper=/p.bmp", "--wallpaper-mode=tile"}));
}

// The numbers are those of QML's Image.fillMode, where 1 keeps the proportions and 6 shows the
// picture unscaled.
TEST(BackendCommandsTest, PlasmaFillModes) {
  EXPECT_EQ(plasmaFillMode(DesktopMode::Stretch), 0);
  EXPECT_EQ(plasmaFillMode(DesktopMode::Fit), 1);
  EXPECT_EQ(plasmaFillMode(DesktopMode::Tile), 3);
  EXPECT_EQ(plasmaFillMode(DesktopMode::Center), 6);
}

// Runs the script in a JavaScript engine against fake desktops that record what they are told.
QJsonArray runPlasmaScript(const QString& script) {
  const QString node = QStandardPaths::findExecutable("node");
  if (node.isEmpty()) return {};
  const QString path = QString::fromStdString(scenerist::test::makeTempDir()) + "/script.js";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  // writeConfig files each value under its group and key, such as
  // "Wallpaper/org.kde.image/General/Image". Each call of desktops() adds two entries to made and
  // evil() adds one, so exactly two entries prove one call and no injected code.
  file.write(R"(
var made = [];
function desktops() {
  var list = [];
  for (var i = 0; i < 2; i++) {
    var d = { wallpaperPlugin: "", currentConfigGroup: [], config: {} };
    d.writeConfig = function (key, value) {
      this.config[this.currentConfigGroup.join("/") + "/" + key] = value;
    };
    list.push(d);
    made.push(d);
  }
  return list;
}
var evil = function () { made.push({ wallpaperPlugin: "evil", config: {} }); };
)");
  file.write(script.toUtf8());
  // A script with a syntax error never gets this far, so the result is an empty array and the
  // caller's size check fails.
  file.write(R"(
process.stdout.write(JSON.stringify(made.map(function (d) {
  return { plugin: d.wallpaperPlugin, config: d.config };
})));
)");
  // Closing writes out the buffer; node would otherwise read an incomplete script.
  file.close();
  return QJsonDocument::fromJson(
             QByteArray::fromStdString(test::runAndRead({node.toStdString(), path.toStdString()})))
      .array();
}

TEST(BackendCommandsTest, PlasmaScriptSetsImageFillModeAndColourOnEveryDesktop) {
  if (QStandardPaths::findExecutable("node").isEmpty()) GTEST_SKIP() << "no JavaScript engine";
  // The second address tries to close the string and call evil(); the third mixes backslashes, a
  // quote, a newline and U+2028. Each must come back unchanged.
  const QString urls[] = {
      "file:///home/u/Scenerist Wallpaper 1.bmp",
      "file:///tmp/\"); evil(); (\"/x.bmp",
      "file:///tmp/back\\slash\\\"/new\nline\u2028/x.bmp",
  };
  for (const QString& url : urls) {
    SCOPED_TRACE(url.toStdString());
    const QJsonArray desktops = runPlasmaScript(plasmaImageScript(url, 6, "#0080ff"));
    ASSERT_EQ(desktops.size(), 2);
    for (const auto& value : desktops) {
      const QJsonObject d = value.toObject();
      EXPECT_EQ(d["plugin"].toString(), "org.kde.image");
      const QJsonObject config = d["config"].toObject();
      EXPECT_EQ(config["Wallpaper/org.kde.image/General/Image"].toString(), url);
      EXPECT_EQ(config["Wallpaper/org.kde.image/General/FillMode"].toInt(), 6);
      EXPECT_EQ(config["Wallpaper/org.kde.image/General/Color"].toString(), "#0080ff");
      // Image, FillMode and Color are the whole configuration, so a stray key fails here.
      EXPECT_EQ(config.size(), 3);
    }
  }
  const QJsonArray cleared = runPlasmaScript(plasmaColorScript("#ff0000"));
  ASSERT_EQ(cleared.size(), 2);
  EXPECT_EQ(cleared[0].toObject()["plugin"].toString(), "org.kde.color");
  EXPECT_EQ(cleared[0].toObject()["config"].toObject()["Wallpaper/org.kde.color/General/Color"],
            "#ff0000");
}

}  // namespace
}  // namespace scenerist::desktop
