// The Debian package built from the repository: lintian's verdict, then installed with apt on
// this machine, run, and purged without a trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "support/TestEnv.h"

namespace scenerist::test {
namespace {

// Copies the repository into a fresh folder of the build tree, builds the Debian package there and
// checks it with lintian. As root, with no such package installed yet, it goes on to install the
// result, run its programs and purge it. The order matters: the installed file list has to be read
// before the purge, because the last checks compare the disk with it. A guard object created after
// the install purges the package if a failed assertion ends the test early.
const QString kSource = QDir::cleanPath(QStringLiteral(SCENERIST_TEST_DATA_DIR "/.."));
const QString kVersion = QStringLiteral(SCENERIST_VERSION);

struct Outcome {
  int exitCode = -1;
  QString output;
};

// An empty folder starts the command in the test's own working directory. Standard error is merged
// into the output, so failure messages show both streams.
Outcome run(const QString& program, const QStringList& args, const QString& folder = {},
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            int timeoutMs = 120000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(folder);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) p.kill();
  // kill() does not wait for the process to end. This second wait lets the exit be recorded, so a
  // timed-out command counts as crashed and yields -1.
  p.waitForFinished(5000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAll())};
}

// The repository's own files, as a fresh clone has them, copied into folder.
bool copySource(const QString& folder) {
  QStringList files;
  // Lists tracked files and new ones that are not ignored, so a file not yet added to git is
  // packaged too.
  const Outcome listed = run("git", {"ls-files", "-co", "--exclude-standard"}, kSource);
  if (listed.exitCode == 0) {
    files = listed.output.split('\n', Qt::SkipEmptyParts);
  } else {
    // Not a checkout: everything but the build folders.
    QDirIterator it(kSource, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = QDir(kSource).relativeFilePath(it.next());
      // The test is on the path relative to the root: build/x and build-debug/x are dropped,
      // scripts/build.txt stays.
      if (!file.startsWith("build") && !file.startsWith(".git/")) files << file;
    }
  }
  for (const QString& file : files) {
    const QString from = kSource + "/" + file;
    if (!QFileInfo::exists(from)) continue;  // deleted, not yet committed
    const QString to = folder + "/" + file;
    // QFile::copy does not overwrite, so the folder must not already hold these files; the test
    // clears it beforehand.
    if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to)) return false;
    QFile::setPermissions(to, QFile::permissions(from));
  }
  // An empty list counts as failure, otherwise the build would start on an empty tree.
  return !files.isEmpty();
}

// "installed", "config-files", ...; empty once dpkg forgot the package.
QString installedState() {
  // Not done through run(), which merges the channels: dpkg-query's complaint about an unknown
  // package goes to standard error and must not pass for a state.
  QProcess p;
  p.start("dpkg-query", {"-W", "-f=${db:Status-Status}", "scenerist"});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(PackageTest, BuildsPassesLintianInstallsRunsAndPurgesCleanly) {
  for (const char* tool : {"dpkg-buildpackage", "dh", "lintian"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  if (!QCoreApplication::instance()) {
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // static.
    static int argc = 1;
    static char name[] = "scenerist-package-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  // A fixed folder of the build tree, so that a compiler cache finds the same paths next time.
  const QString work = QStringLiteral(SCENERIST_BINARY_DIR "/package");
  const QString tree = work + "/scenerist-" + kVersion;
  // Also true if the folder does not exist. Packages left from an earlier run would upset the
  // counts of one below.
  ASSERT_TRUE(QDir(work).removeRecursively());
  ASSERT_TRUE(copySource(tree));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DEB_BUILD_OPTIONS", QStringLiteral("parallel=%1").arg(QThread::idealThreadCount()));
#ifdef SCENERIST_CCACHE_DIR
  if (QFileInfo::exists("/usr/lib/ccache")) {
    env.insert("PATH", "/usr/lib/ccache:" + env.value("PATH"));
    env.insert("CCACHE_DIR", SCENERIST_CCACHE_DIR);
#ifdef SCENERIST_CCACHE_CONFIG
    env.insert("CCACHE_CONFIGPATH", SCENERIST_CCACHE_CONFIG);
#endif
  }
#endif
  // Builds binary packages only and leaves them unsigned, so no key is needed. The limit is 50
  // minutes.
  const Outcome build = run("dpkg-buildpackage", {"-b", "-us", "-uc"}, tree, env, 3000 * 1000);
  // Only the last 8000 characters are shown, where a failing build usually reports its error.
  ASSERT_EQ(build.exitCode, 0) << build.output.right(8000).toStdString();

  // dpkg-buildpackage puts its results in the parent of the source tree, which is work.
  const QStringList changes = QDir(work).entryList({"scenerist_" + kVersion + "_*.changes"});
  ASSERT_EQ(changes.size(), 1) << QDir(work).entryList().join(' ').toStdString();
  // The underscore right after the name keeps out sibling packages such as scenerist-dbgsym.
  const QStringList debs = QDir(work).entryList({"scenerist_" + kVersion + "_*.deb"});
  ASSERT_EQ(debs.size(), 1);
  // Without --fail-on naming warnings, lintian would exit with 0 when it finds nothing worse than
  // a warning.
  const Outcome lintian = run("lintian", {"--fail-on", "error,warning", changes.first()}, work);
  EXPECT_EQ(lintian.exitCode, 0) << lintian.output.toStdString();

  // The program's libraries come from the shared libraries it links; what it loads at run time
  // is named by hand.
  const QString depends = run("dpkg-deb", {"--field", work + "/" + debs.first(), "Depends"}).output;
  for (const char* package : {"libqt6widgets6", "libqt6dbus6", "libsqlite3-0", "libcanberra0",
                              "libxcb-randr0", "libqt6svg6"})
    EXPECT_TRUE(depends.contains(package)) << package << " in " << depends.toStdString();

  if (geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
  // The purge at the end would otherwise remove a package that this test did not install.
  if (installedState() == "installed") GTEST_SKIP() << "a scenerist package is installed already";
  QProcessEnvironment aptEnv = QProcessEnvironment::systemEnvironment();
  aptEnv.insert("DEBIAN_FRONTEND", "noninteractive");
  // The leading ./ makes apt-get take the argument as a local file, not a package name. The 900
  // second limit leaves room for up to 600 seconds of waiting for the dpkg lock.
  const Outcome install = run("apt-get",
                              {"install", "-y", "--no-install-recommends", "-o",
                               "DPkg::Lock::Timeout=600", "./" + debs.first()},
                              work, aptEnv, 900 * 1000);
  ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
  struct Purge {
    QProcessEnvironment env;
    // Runs on every way out of the test from here on, also after the checked purge below; its
    // result is ignored.
    ~Purge() {
      run("apt-get", {"purge", "-y", "-o", "DPkg::Lock::Timeout=600", "scenerist"}, {}, env);
    }
  } purgeOnFailure{aptEnv};
  EXPECT_EQ(installedState(), "installed");

  QStringList files;
  // Must run while the package is installed. Directories are left out, because shared ones such as
  // /usr/bin outlive the purge.
  for (const QString& path :
       run("dpkg", {"-L", "scenerist"}).output.split('\n', Qt::SkipEmptyParts))
    if (!QFileInfo(path).isDir()) files << path;
  for (const char* path :
       {"/usr/bin/scenerist", "/usr/bin/scenerist-reg", "/usr/bin/scenerist-render",
        "/usr/share/applications/scenerist.desktop",
        "/usr/share/metainfo/io.github.scenerist.Scenerist.metainfo.xml",
        "/usr/share/dbus-1/interfaces/io.github.scenerist.Scenerist1.xml",
        "/usr/share/icons/hicolor/scalable/apps/scenerist.svg",
        "/usr/share/icons/hicolor/48x48/apps/scenerist.png", "/usr/share/man/man1/scenerist.1.gz",
        "/usr/share/man/man1/scenerist-reg.1.gz", "/usr/share/man/man1/scenerist-render.1.gz",
        "/usr/share/scenerist/help/Introduction.htm", "/usr/share/doc/scenerist/copyright"})
    EXPECT_TRUE(files.contains(path) && QFileInfo::exists(path)) << path;
  const Outcome version = run("/usr/bin/scenerist", {"--version"});
  EXPECT_EQ(version.output, "scenerist " + kVersion + "\n");
  // Today's formats come from the package's private module, in the architecture's folder.
  const QStringList modules =
      files.filter(QRegularExpression("^/usr/lib/[^/]+/scenerist/scenerist-formats\\.so$"));
  ASSERT_EQ(modules.size(), 1) << files.join('\n').toStdString();
  const QString rendered = QString::fromStdString(makeTempDir("render")) + "/out.bmp";
  const Outcome render =
      run("/usr/bin/scenerist-render",
          {QStringLiteral(SCENERIST_TEST_DATA_DIR "/imaging/fixtures/avif/yuv420.avif"), rendered});
  EXPECT_EQ(render.exitCode, 0) << render.output.toStdString();
  EXPECT_TRUE(QFileInfo::exists(rendered));

  // Purged here and not left to the guard, so that the exit code and what remains on disk can be
  // checked.
  const Outcome purge =
      run("apt-get", {"purge", "-y", "-o", "DPkg::Lock::Timeout=600", "scenerist"}, {}, aptEnv,
          600 * 1000);
  ASSERT_EQ(purge.exitCode, 0) << purge.output.toStdString();
  const QString state = installedState();
  // A state of config-files would mean the package was removed but not purged.
  EXPECT_TRUE(state.isEmpty() || state == "not-installed") << state.toStdString();
  for (const QString& path : files) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  // dpkg leaves a folder that is not empty, so these checks also catch files the package did not
  // list, such as ones written at run time.
  for (const QString& folder :
       {QStringLiteral("/usr/share/scenerist"), QStringLiteral("/usr/share/doc/scenerist"),
        QFileInfo(modules.first()).path()})
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

}  // namespace
}  // namespace scenerist::test
