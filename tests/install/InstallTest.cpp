// The program as a user gets it: installed into a DESTDIR under any prefix, started from there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include "gui/window/Xvfb.h"
#include "support/TestEnv.h"

namespace scenerist::test {
namespace {

const QString kSource = QStringLiteral(SCENERIST_TEST_DATA_DIR "/..");
const QString kVersion = QStringLiteral(SCENERIST_VERSION);
const QStringList kIconSizes = {"16", "22", "24", "32", "48", "64", "128", "256"};

struct Outcome {
  int exitCode = -1;
  QString output;
};

Outcome run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(120000)) p.kill();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAll())};
}

// Installs the build tree into a fresh DESTDIR under prefix and answers DESTDIR + prefix.
QString install(const QString& prefix) {
  const QString destdir = QString::fromStdString(makeTempDir("destdir"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DESTDIR", destdir);
  const Outcome r =
      run(QStringLiteral(SCENERIST_CMAKE),
          {"--install", QStringLiteral(SCENERIST_BINARY_DIR), "--prefix", prefix}, env);
  EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  return destdir + prefix;
}

QStringList filesUnder(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
  files.sort();
  return files;
}

QStringList expectedFiles() {
  QStringList files = {
      "bin/scenerist",
      "bin/scenerist-reg",
      "bin/scenerist-render",
      "share/applications/scenerist.desktop",
      "share/dbus-1/interfaces/io.github.scenerist.Scenerist1.xml",
      "share/doc/scenerist/LICENSE-icons.md",
      "share/icons/hicolor/scalable/apps/scenerist.svg",
      "share/man/man1/scenerist.1",
      "share/man/man1/scenerist-reg.1",
      "share/man/man1/scenerist-render.1",
      "share/metainfo/io.github.scenerist.Scenerist.metainfo.xml",
      SCENERIST_FORMATS_DIR "/scenerist-formats.so",
  };
  for (const QString& size : kIconSizes)
    files << QStringLiteral("share/icons/hicolor/%1x%1/apps/scenerist.png").arg(size);
  // Every help page the repository keeps, whatever their number.
  for (const QString& page : filesUnder(kSource + "/resources/help"))
    files << "share/scenerist/help/" + page;
  files.sort();
  return files;
}

// The value of key in the [Desktop Entry] group of a desktop file.
QString entryValue(const QString& path, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  bool inGroup = false;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    if (line.startsWith('[')) inGroup = line == "[Desktop Entry]";
    if (inGroup && line.startsWith(key + "=")) return line.mid(key.size() + 1);
  }
  return {};
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class InstallTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "scenerist-install-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
  }
};

TEST_F(InstallTest, EveryPrefixGetsExactlyTheListedFiles) {
  for (const QString prefix : {"/usr", "/usr/local", "/opt/Scenerist Apps"}) {
    const QString root = install(prefix);
    const QString destdir = root.left(root.size() - prefix.size());
    // Nothing outside the prefix either.
    QStringList expected;
    for (const QString& file : expectedFiles()) expected << prefix.mid(1) + "/" + file;
    EXPECT_EQ(filesUnder(destdir), expected) << prefix.toStdString();
    for (const QString program : {"bin/scenerist", "bin/scenerist-reg", "bin/scenerist-render"})
      EXPECT_TRUE(QFileInfo(root + "/" + program).isExecutable()) << program.toStdString();
  }
}

// What desktops, software centres and man read of the installed files, checked by their own
// tools and against the program itself.
TEST_F(InstallTest, TheInstalledMetadataIsValidAndAgrees) {
  const QString root = install("/usr");
  const QString desktopFile = root + "/share/applications/scenerist.desktop";
  const QString metainfo = root + "/share/metainfo/io.github.scenerist.Scenerist.metainfo.xml";

  const Outcome desktop = run("desktop-file-validate", {desktopFile});
  EXPECT_EQ(desktop.exitCode, 0) << desktop.output.toStdString();
  EXPECT_EQ(desktop.output, QString()) << "no hints either";
  const Outcome appstream = run("appstreamcli", {"validate", "--no-net", metainfo});
  EXPECT_EQ(appstream.exitCode, 0) << appstream.output.toStdString();
  EXPECT_FALSE(
      appstream.output.contains(QRegularExpression("^[EWI]:", QRegularExpression::MultilineOption)))
      << appstream.output.toStdString();

  // The entry's icon is in the theme at every size, each PNG of the size its folder says.
  const QString icon = entryValue(desktopFile, "Icon");
  EXPECT_TRUE(QFileInfo::exists(root + "/share/icons/hicolor/scalable/apps/" + icon + ".svg"));
  for (const QString& size : kIconSizes) {
    QImageReader reader(
        QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/%3.png").arg(root, size, icon));
    EXPECT_EQ(reader.size(), QSize(size.toInt(), size.toInt())) << size.toStdString();
  }
  // The software centre launches the entry the metainfo names.
  const QString meta = readText(metainfo);
  EXPECT_TRUE(meta.contains("<launchable type=\"desktop-id\">scenerist.desktop</launchable>"));
  // The newest release is this version, in the metainfo as in the package.
  const QRegularExpressionMatch release =
      QRegularExpression("<release version=\"([^\"]+)\"").match(meta);
  EXPECT_EQ(release.captured(1), kVersion);
  const QRegularExpressionMatch changelog =
      QRegularExpression("^scenerist \\(([^)]+)\\)").match(readText(kSource + "/debian/changelog"));
  EXPECT_EQ(changelog.captured(1), kVersion);

  // The entry's actions are commands the program knows.
  const Outcome help = run(root + "/bin/scenerist", {"--help"});
  const QStringList actions = entryValue(desktopFile, "Actions").split(';', Qt::SkipEmptyParts);
  EXPECT_EQ(actions, (QStringList{"next", "random", "previous"}));
  for (const QString& action : actions) {
    const QString exec = readText(desktopFile)
                             .section("[Desktop Action " + action + "]", 1)
                             .section("\nExec=", 1)
                             .section('\n', 0, 0);
    EXPECT_EQ(exec, "scenerist --" + action);
    EXPECT_TRUE(help.output.contains("--" + action)) << action.toStdString();
  }

  // Each man page renders without a warning and names its program and version.
  for (const QString page : {"scenerist", "scenerist-reg", "scenerist-render"}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "80");
    env.insert("LC_ALL", "C.UTF-8");
    const Outcome man =
        run("man", {"--warnings", "-l", root + "/share/man/man1/" + page + ".1"}, env);
    EXPECT_EQ(man.exitCode, 0) << man.output.toStdString();
    EXPECT_TRUE(man.output.startsWith(page + "(1)")) << man.output.toStdString();
    EXPECT_TRUE(man.output.contains("Scenerist " + kVersion)) << page.toStdString();
    EXPECT_FALSE(man.output.contains("warning")) << man.output.toStdString();
  }
  for (const QString program : {"scenerist", "scenerist-reg", "scenerist-render"}) {
    const Outcome r = run(root + "/bin/" + program, {"--help"});
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << r.output.toStdString();
  }
  const Outcome version = run(root + "/bin/scenerist", {"--version"});
  EXPECT_EQ(version.output, "scenerist " + kVersion + "\n");
}

// A field of the first paragraph of debian/control holding it, its lines joined.
QStringList controlList(const QString& field) {
  const QString control = readText(kSource + "/debian/control");
  const qsizetype at =
      control.indexOf(QRegularExpression("^" + field + ":", QRegularExpression::MultilineOption));
  if (at < 0) return {};
  QString value = control.mid(at + field.size() + 1);
  value = value.left(value.indexOf(QRegularExpression("\n(?! )")));
  QStringList names;
  for (const QString& item : value.split(',', Qt::SkipEmptyParts))
    for (const QString& alternative : item.split('|'))
      names << alternative.trimmed().section(' ', 0, 0).section('(', 0, 0);
  return names;
}

// The package builds from what CI installs to build: a package added there and not to the
// package's build dependencies would build here and fail on a clean machine.
TEST_F(InstallTest, ThePackageNeedsWhatTheBuildNeeds) {
  const QStringList buildDepends = controlList("Build-Depends");
  const QStringList runDepends = controlList("Depends") + controlList("Recommends");
  ASSERT_TRUE(buildDepends.contains("debhelper-compat"));
  for (const QString& line : readText(kSource + "/scripts/packages-build.txt").split('\n')) {
    const QString package = line.trimmed();
    if (package.isEmpty() || package.startsWith('#')) continue;
    // The compiler comes with build-essential; the extra Qt platforms serve headless runs.
    if (package == "g++" || package == "qt6-qpa-plugins") continue;
    EXPECT_TRUE(buildDepends.contains(package) || runDepends.contains(package))
        << package.toStdString() << " is missing from debian/control";
  }
}

// The program started from where it was put, under a private X server: F1 opens the help page
// beside it, the window carries its icon and the class the desktop entry names.
TEST_F(InstallTest, TheProgramFindsItsHelpAndIconWhereverItIs) {
  for (const char* tool : {"Xvfb", "xdotool", "xprop"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const QString usr = install("/usr");
  const QString opt = install("/opt/Scenerist Apps");
  const struct {
    const char* where;
    QString program;
    QString helpFolder;
    QString renderTool;
    QString formatsModule;
  } cases[] = {
      {"build tree", SCENERIST_PROGRAM,
       QStringLiteral(SCENERIST_BINARY_DIR "/src/share/scenerist/help"), SCENERIST_RENDER_TOOL,
       SCENERIST_FORMATS_MODULE},
      {"/usr", usr + "/bin/scenerist", usr + "/share/scenerist/help", usr + "/bin/scenerist-render",
       usr + "/" SCENERIST_FORMATS_DIR "/scenerist-formats.so"},
      {"/opt", opt + "/bin/scenerist", opt + "/share/scenerist/help", opt + "/bin/scenerist-render",
       opt + "/" SCENERIST_FORMATS_DIR "/scenerist-formats.so"},
  };
  const QString startupClass =
      entryValue(usr + "/share/applications/scenerist.desktop", "StartupWMClass");
  ASSERT_FALSE(startupClass.isEmpty());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Today's formats are read by a module found beside the program, wherever it is.
    // The loader names every file it loads, so a module found elsewhere would show.
    QProcessEnvironment loaderEnv = QProcessEnvironment::systemEnvironment();
    loaderEnv.insert("LD_DEBUG", "files");
    const QString module = QFileInfo(c.formatsModule).canonicalFilePath();
    ASSERT_FALSE(module.isEmpty()) << c.formatsModule.toStdString();
    for (const char* picture : {"avif/yuv420.avif", "svg/shapes.svg"}) {
      const QString out = QString::fromStdString(makeTempDir("render")) + "/out.bmp";
      const Outcome render = run(
          c.renderTool, {kSource + "/tests/imaging/fixtures/" + picture, out, "--screen", "64x48"},
          loaderEnv);
      EXPECT_EQ(render.exitCode, 0) << picture << ": " << render.output.toStdString();
      EXPECT_GT(QFileInfo(out).size(), 54) << picture;
      EXPECT_TRUE(render.output.contains("file=" + module + " ")) << module.toStdString() << "\n"
                                                                  << render.output.toStdString();
    }
    QProcess xvfb;
    const QString display = startXvfb(xvfb, "1024x768x24");
    ASSERT_FALSE(display.isEmpty());
    // The desktop's opener, standing in for the user's browser: it writes down what it got.
    const QString stubs = QString::fromStdString(makeTempDir("opener"));
    const QString opened = stubs + "/opened";
    {
      QFile stub(stubs + "/xdg-open");
      ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
      stub.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(opened).toUtf8());
      stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("PATH", stubs + ":" + env.value("PATH"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(c.program, {"--show"});
    ASSERT_TRUE(program.waitForStarted(5000));

    const Outcome search = run(
        "xdotool", {"search", "--sync", "--onlyvisible", "--class", "^" + startupClass + "$"}, env);
    const QString window = search.output.section('\n', 0, 0).trimmed();
    ASSERT_EQ(search.exitCode, 0) << "no window of class " << startupClass.toStdString();
    const Outcome icon = run("xprop", {"-id", window, "_NET_WM_ICON"}, env);
    EXPECT_TRUE(icon.output.contains("Icon (")) << icon.output.toStdString();

    const Outcome key = run("xdotool", {"windowfocus", "--sync", window, "key", "F1"}, env);
    EXPECT_EQ(key.exitCode, 0) << key.output.toStdString();
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(opened) && clock.elapsed() < 20000) QThread::msleep(50);
    // The program reads its own path from the system, with links resolved.
    const QString page = QFileInfo(c.helpFolder).canonicalFilePath() + "/Introduction.htm";
    ASSERT_TRUE(QFileInfo::exists(page)) << page.toStdString();
    EXPECT_EQ(readText(opened).trimmed(),
              QString::fromLatin1(QUrl::fromLocalFile(page).toEncoded()));

    const Outcome quit = run(c.program, {"--quit"}, env);
    EXPECT_EQ(quit.exitCode, 0) << quit.output.toStdString();
    if (!program.waitForFinished(20000)) program.kill();
    program.waitForFinished(5000);
    stopXvfb(xvfb);
  }
}

}  // namespace
}  // namespace scenerist::test
