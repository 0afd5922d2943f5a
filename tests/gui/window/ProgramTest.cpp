// The real program under Xvfb: one instance per file name, closing saves placement and state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <memory>

#include "app/InstanceGuard.h"
#include "engine/WallpaperEngine.h"
#include "gui/window/Xvfb.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist::test {
namespace {

constexpr int kItems = 10000;
const QString kLists = QStringLiteral("Software\\Scenerist\\Wallpapers");
const QString kCurrent = QStringLiteral("Software\\Scenerist\\CurrentWallpaper");

void writeString(const QString& key, const QString& name, const QString& value) {
  RegistryStore store(RegistryStore::defaultPath());
  RegistryKey reg(store);
  ASSERT_TRUE(reg.openKey(key, true));
  reg.writeString(name, value);
}

// A list in the store, as every start after the first finds one.
void storeList() {
  RegistryStore store(RegistryStore::defaultPath());
  RegistryKey reg(store);
  ASSERT_TRUE(reg.openKey(kLists, true));
}

QString readString(const QString& key, const QString& name) {
  RegistryStore store(RegistryStore::defaultPath());
  RegistryKey reg(store);
  return reg.openKeyReadOnly(key) ? reg.readString(name) : QStringLiteral("<no key>");
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "scenerist-program-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    display_ = startXvfb(xvfb_, QStringLiteral("1280x1024x24"));
    ASSERT_FALSE(display_.isEmpty());
    // Tests run one after another in one process share the home folder.
    for (const char* suffix : {"", "-wal", "-shm"})
      QFile::remove(RegistryStore::defaultPath() + QLatin1String(suffix));
  }
  void TearDown() override {
    for (auto& p : programs_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    stopXvfb(xvfb_);
    if (!busAddress_.isEmpty()) QDBusConnection::disconnectFromBus(kTestBus);
    if (bus_.state() != QProcess::NotRunning) {
      bus_.terminate();
      bus_.waitForFinished(5000);
    }
  }

  // A session bus of the test's own, which the programs started later use; answers the
  // test's connection to it.
  QDBusConnection startBus() {
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    EXPECT_TRUE(bus_.waitForStarted(5000));
    QElapsedTimer clock;
    clock.start();
    while (!bus_.canReadLine() && clock.elapsed() < 10000) bus_.waitForReadyRead(200);
    busAddress_ = QString::fromLatin1(bus_.readLine().trimmed());
    return QDBusConnection::connectToBus(busAddress_, kTestBus);
  }

  QProcess& start(const QString& program, bool keepErrors = false,
                  const QStringList& arguments = {}) {
    programs_.push_back(std::make_unique<QProcess>());
    QProcess& p = *programs_.back();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    if (!busAddress_.isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                       : QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForStarted(5000));
    return p;
  }

  // The first instance listens once its window exists.
  bool waitListening(const QString& fileName) {
    const QString socket = InstanceGuard::serverName(fileName);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
      if (QFile::exists(socket)) return true;
      QThread::msleep(50);
    }
    return false;
  }

  bool waitGone(const QString& fileName) {
    const QString socket = InstanceGuard::serverName(fileName);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
      if (!QFile::exists(socket)) return true;
      QThread::msleep(20);
    }
    return false;
  }

  QString run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, QStringList{"-display", display_} + args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  // Waits for a window on screen titled exactly title; with dialog, only a dialog counts.
  bool waitShown(const QString& title, bool dialog) {
    const QRegularExpression named(
        QStringLiteral("(0x[0-9a-f]+) \"%1\":").arg(QRegularExpression::escape(title)));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
      const QString tree = run("xwininfo", {"-root", "-tree"});
      for (auto it = named.globalMatch(tree); it.hasNext();) {
        const QString id = it.next().captured(1);
        if (!run("xwininfo", {"-id", id}).contains("IsViewable")) continue;
        if (!dialog || run("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}).contains("_DIALOG"))
          return true;
      }
      QThread::msleep(100);
    }
    return false;
  }

  // A window straight under the root, titled exactly title, on screen; empty when none is.
  // Tool tips and menus, which carry the program's name too, do not count.
  QString viewableTopLevel(const QString& title) {
    const QRegularExpression named(
        QStringLiteral("(0x[0-9a-f]+) \"%1\":").arg(QRegularExpression::escape(title)));
    const QString children = run("xwininfo", {"-root", "-children"});
    for (auto it = named.globalMatch(children); it.hasNext();) {
      const QString id = it.next().captured(1);
      const QString info = run("xwininfo", {"-id", id});
      if (info.contains("IsViewable") && !info.contains("Override Redirect State: yes"))
        return id;
    }
    return {};
  }
  bool topLevelViewable(const QString& title) { return !viewableTopLevel(title).isEmpty(); }
  // Waits until the window titled title is on screen (shown) or not; false on a timeout.
  bool waitViewable(const QString& title, bool shown) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
      if (topLevelViewable(title) == shown) return true;
      QThread::msleep(100);
    }
    return false;
  }

  // Clicks the middle of a window with a mouse button, as xdotool does it.
  void clickMiddle(const QString& id, int button) {
    const QString info = run("xwininfo", {"-id", id});
    ASSERT_TRUE(info.contains("IsViewable")) << info.toStdString();
    auto field = [&](const char* name) {
      return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)))
          .match(info)
          .captured(1)
          .toInt();
    };
    const int x = field("Absolute upper-left X") + field("Width") / 2;
    const int y = field("Absolute upper-left Y") + field("Height") / 2;
    QProcess click;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    click.setProcessEnvironment(env);
    // The pointer leaves at once: no tool tip comes up over what the test looks at.
    click.start("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y),
                            "click", QString::number(button), "mousemove", "0", "1000"});
    ASSERT_TRUE(click.waitForFinished(10000));
    ASSERT_EQ(click.exitCode(), 0) << click.readAllStandardError().toStdString();
  }

  // The names the window manager reads, _NET_WM_NAME then WM_NAME, of every named window.
  QList<QStringList> windowNames() {
    QList<QStringList> names;
    QProcess tree;
    tree.start("xwininfo", {"-display", display_, "-root", "-tree"});
    tree.waitForFinished(5000);
    static const QRegularExpression idLine(R"(^\s*(0x[0-9a-f]+) ")");
    static const QRegularExpression value(R"re(^(_NET_WM_NAME|WM_NAME)\([A-Z0-9_]+\) = "(.*)"$)re");
    for (const QString& line : QString::fromUtf8(tree.readAllStandardOutput()).split('\n')) {
      const QRegularExpressionMatch id = idLine.match(line);
      if (!id.hasMatch()) continue;
      QProcess prop;
      prop.start("xprop", {"-display", display_, "-id", id.captured(1), "_NET_WM_NAME", "WM_NAME"});
      prop.waitForFinished(5000);
      QMap<QString, QString> found;
      for (const QString& l : QString::fromUtf8(prop.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = value.match(l.trimmed());
        if (m.hasMatch()) found[m.captured(1)] = m.captured(2);
      }
      if (!found.isEmpty())
        names << QStringList{found.value("_NET_WM_NAME"), found.value("WM_NAME")};
    }
    return names;
  }

  static inline const QString kTestBus = QStringLiteral("scenerist-test-bus");
  // Starts an XEmbed tray on the display and answers its panel window.
  QString startTrayer() {
    for (const char* tool : {"trayer", "xwininfo"})
      EXPECT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";
    start("trayer", false,
          {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
           "--heighttype", "pixel", "--height", "32", "--transparent", "false"});
    const QRegularExpression panel(R"re((0x[0-9a-f]+) "[^"]*": \("panel" "trayer"\))re");
    QString panelId;
    QElapsedTimer clock;
    clock.start();
    while (panelId.isEmpty() && clock.elapsed() < 10000) {
      panelId = panel.match(run("xwininfo", {"-root", "-tree"})).captured(1);
      if (panelId.isEmpty()) QThread::msleep(50);
    }
    return panelId;
  }

  // The program's icon window docked in the panel, once it is there.
  QString dockedIcon(const QString& panelId) {
    const QRegularExpression icon(R"re((0x[0-9a-f]+) "[^"]*": \("scenerist" "Scenerist"\))re");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
      const QString id = icon.match(run("xwininfo", {"-id", panelId, "-tree"})).captured(1);
      if (!id.isEmpty()) return id;
      QThread::msleep(100);
    }
    return {};
  }

  QProcess xvfb_;
  QString display_;
  QProcess bus_;
  QString busAddress_;
  std::vector<std::unique_ptr<QProcess>> programs_;
};

TEST_F(ProgramTest, OneInstancePerFileNameAndClosingSavesEverything) {
  {
    RegistryStore store(RegistryStore::defaultPath());
    {
      WallpaperEngine engine(store);
      for (int i = 0; i < kItems; ++i)
        engine.add(QStringLiteral("/pictures/%1.jpg").arg(i), WallpaperStyle::Fit, 0, 0);
      engine.saveAndClose();
    }
  }
  const QString program = QStringLiteral(SCENERIST_PROGRAM);
  QProcess& first = start(program);
  ASSERT_TRUE(waitListening("scenerist"));

  // None of the listed files exists: previewing the current one shows the real message box.
  if (!QStandardPaths::findExecutable("xwininfo").isEmpty()) {
    QElapsedTimer wait;
    wait.start();
    bool shown = false;
    while (!shown && wait.elapsed() < 15000) {
      QProcess info;
      info.start("xwininfo", {"-display", display_, "-name", "Information"});
      info.waitForFinished(5000);
      shown = info.exitCode() == 0;
      if (!shown) QThread::msleep(100);
    }
    EXPECT_TRUE(shown) << "no \"Information\" box";
  }

  // The second start only asks the first to come forward: it neither loads nor saves the
  // state, so an item text the engine would rewrite stays as written.
  const QString loose = QStringLiteral(" \"/pictures/0.jpg\" 2 , 0\t0 ");
  writeString(kLists, "File0000000", loose);
  QElapsedTimer clock;
  clock.start();
  QProcess& second = start(program);
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_LT(clock.elapsed(), 8000);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(readString(kLists, "File0000000"), loose);

  // Under another file name the program runs on its own.
  const QString copy = QString::fromStdString(makeTempDir("bin")) + "/scenerist-copy";
  ASSERT_TRUE(QFile::copy(program, copy));
  QProcess& other = start(copy);
  ASSERT_TRUE(waitListening("scenerist-copy"));
  EXPECT_EQ(other.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(other.processId()), SIGINT);
  ASSERT_TRUE(other.waitForFinished(15000));

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);

  RegistryStore store(RegistryStore::defaultPath());
  RegistryKey reg(store);
  ASSERT_TRUE(reg.openKeyReadOnly("Software\\Scenerist\\FormStorage"));
  EXPECT_EQ(reg.readInteger("PanelLeft_Width"), 235);
  EXPECT_FALSE(reg.readBinaryData("Placement").isEmpty());
  ASSERT_TRUE(reg.openKeyReadOnly("Software\\Scenerist\\Wallpapers"));
  EXPECT_EQ(reg.getValueNames().size(), kItems);
}

// A start while the first one saves on its way out waits for it and then runs as the first,
// with what the first saved. Signals during that save do not cut it.
TEST_F(ProgramTest, ShutdownSavesUncutAndALaterStartRunsAfterIt) {
  writeString(kCurrent, "Wallpaper", "/pictures/first.jpg");
  const QString program = QStringLiteral(SCENERIST_PROGRAM);
  QProcess& first = start(program);
  ASSERT_TRUE(waitListening("scenerist"));
  ASSERT_TRUE(waitShown("Scenerist", false));
  // Whoever loads the store from now on and saves it writes this back.
  writeString(kCurrent, "Wallpaper", "/pictures/stale.jpg");

  // The test holds the store's write lock for less than the store's busy timeout, so the first
  // one's saving waits for the release and then goes through.
  RegistryStore blocker(RegistryStore::defaultPath());
  auto hold = std::make_unique<RegistryStore::Transaction>(blocker);
  {
    RegistryKey reg(blocker);
    ASSERT_TRUE(reg.openKey("Software\\Test", true));
    reg.writeString("Hold", "1");
  }
  const auto pid = static_cast<pid_t>(first.processId());
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(waitGone("scenerist"));
  QProcess& second = start(program);
  QElapsedTimer clock;
  clock.start();
  const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
  for (int n = 0; clock.elapsed() < 3000; ++n) {
    ::kill(pid, kinds[n % 3]);
    QThread::msleep(100);
    ASSERT_EQ(first.state(), QProcess::Running) << "a signal cut the save";
  }
  EXPECT_EQ(second.state(), QProcess::Running);
  EXPECT_FALSE(QFile::exists(InstanceGuard::serverName("scenerist")));
  hold.reset();

  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(readString(kCurrent, "Wallpaper"), "/pictures/first.jpg");

  ASSERT_TRUE(waitListening("scenerist"));
  ASSERT_TRUE(waitShown("Scenerist", false));
  EXPECT_EQ(second.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  // The second one saves what it loaded: the first one's state.
  EXPECT_EQ(readString(kCurrent, "Wallpaper"), "/pictures/first.jpg");
}

// A store written by a newer version cannot take the engine's save at the end: the program
// says so in the error box before it ends with a failure.
TEST_F(ProgramTest, FailedSaveAtExitShowsTheErrorBox) {
  const QString path = RegistryStore::defaultPath();
  writeString(kCurrent, "Wallpaper", "/pictures/first.jpg");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  QProcess& first = start(QStringLiteral(SCENERIST_PROGRAM), true);
  ASSERT_TRUE(waitListening("scenerist"));
  ASSERT_TRUE(waitShown("Scenerist", false));
  const auto pid = static_cast<pid_t>(first.processId());
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(waitShown("Scenerist", true)) << "no error box";
  EXPECT_EQ(first.state(), QProcess::Running);
  // A signal closes the box as OK would.
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 1);
  const QString errors = QString::fromUtf8(first.readAllStandardError());
  EXPECT_TRUE(errors.startsWith("Scenerist: ")) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("\"%1\" was written by a newer version").arg(path)))
      << errors.toStdString();
}

// The window manager shows the captions as they are, with nothing added.
TEST_F(ProgramTest, WindowTitlesReachTheWindowManagerExactly) {
  if (QStandardPaths::findExecutable("xwininfo").isEmpty() ||
      QStandardPaths::findExecutable("xprop").isEmpty())
    GTEST_SKIP() << "xwininfo and xprop are not installed";
  QFile::remove(RegistryStore::defaultPath());
  {
    RegistryStore store(RegistryStore::defaultPath());
    {
      WallpaperEngine engine(store);
      engine.currentListName = QStringLiteral("Trip");
      engine.add(QStringLiteral("/pictures/missing.jpg"), WallpaperStyle::Fit, 0, 0);
      engine.saveAndClose();
    }
  }
  QProcess& program = start(QStringLiteral(SCENERIST_PROGRAM));
  // The missing file of the named list raises the "Information" box over the window.
  const QStringList wanted = {"Scenerist - Trip", "Information"};
  QList<QStringList> names;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    names = windowNames();
    int seen = 0;
    for (const QString& title : wanted) {
      for (const QStringList& n : names) {
        if (n[0].startsWith(title)) {
          ++seen;
          break;
        }
      }
    }
    if (seen == wanted.size() || clock.elapsed() > 20000) break;
    QThread::msleep(100);
  }
  QStringList all;
  for (const QStringList& n : names) all << n.join(" / ");
  for (const QString& title : wanted) {
    bool exact = false;
    for (const QStringList& n : names) exact = exact || (n[0] == title && n[1] == title);
    EXPECT_TRUE(exact) << title.toStdString() << " not among: " << all.join("; ").toStdString();
  }
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  EXPECT_TRUE(program.waitForFinished(15000));
}

// The command line is answered before any window: --version and --help need no display, a
// mistake is told on stderr with status 2 and starts nothing.
TEST(CommandLineTest, VersionHelpAndMistakes) {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "scenerist-program-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  for (const char* suffix : {"", "-wal", "-shm"})
    QFile::remove(RegistryStore::defaultPath() + QLatin1String(suffix));
  const struct {
    QStringList args;
    int status;
    QString out;  // the start of stdout
    QString err;  // a part of stderr
  } cases[] = {
      {{"--version"}, 0, QStringLiteral("scenerist " SCENERIST_VERSION "\n"), {}},
      {{"-v"}, 0, QStringLiteral("scenerist " SCENERIST_VERSION "\n"), {}},
      {{"--help"}, 0, QStringLiteral("Usage: "), {}},
      {{"--no-such-option"}, 2, {}, QStringLiteral("scenerist: Unknown option 'no-such-option'.")},
      {{"picture.jpg"}, 2, {}, QStringLiteral("scenerist: Unexpected argument 'picture.jpg'.")},
      {{"--next", "--random"},
       2,
       {},
       QStringLiteral("scenerist: Only one of --next and --random at a time.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Only a mistake gets as far as the window system; it must not need a real one.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SCENERIST_PROGRAM), c.args);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.status);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (c.out.isEmpty()) {
      EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    } else {
      EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
    }
    EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
  }
  // Nothing of the program's state was touched.
  EXPECT_FALSE(QFile::exists(RegistryStore::defaultPath()));
}

}  // namespace
}  // namespace scenerist::test

namespace scenerist::test {
namespace {

// A first start behind an XEmbed tray shows the window beside the docked icon; ended, it has
// stored its list.
TEST_F(ProgramTest, AFirstStartBehindAnXEmbedTrayShowsTheWindowBesideTheIcon) {
  const QString panelId = startTrayer();
  ASSERT_FALSE(panelId.isEmpty()) << "trayer shows no panel";
  QProcess& program = start(QStringLiteral(SCENERIST_PROGRAM));
  ASSERT_TRUE(waitListening("scenerist"));
  EXPECT_FALSE(dockedIcon(panelId).isEmpty()) << "the icon is not in the tray";
  EXPECT_TRUE(waitViewable("Scenerist", true)) << "no window at the first start";
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitCode(), 0);
  RegistryStore store(RegistryStore::defaultPath());
  RegistryKey reg(store);
  EXPECT_TRUE(reg.keyExists(kLists));
}

// Behind an XEmbed tray a later start shows only its icon, docked in the tray; ending it with
// the window never shown saves what a close of the window saves.
TEST_F(ProgramTest, BehindAnXEmbedTrayOnlyTheIconShowsAndTheEndSavesAsAClose) {
  storeList();
  const QString panelId = startTrayer();
  ASSERT_FALSE(panelId.isEmpty()) << "trayer shows no panel";

  QProcess& program = start(QStringLiteral(SCENERIST_PROGRAM));
  ASSERT_TRUE(waitListening("scenerist"));
  EXPECT_FALSE(dockedIcon(panelId).isEmpty()) << "the icon is not in the tray";
  // Time for a window that would show to get there.
  QThread::msleep(1000);
  EXPECT_FALSE(topLevelViewable("Scenerist")) << "the window shows beside the tray";

  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  RegistryStore store(RegistryStore::defaultPath());
  RegistryKey reg(store);
  ASSERT_TRUE(reg.openKeyReadOnly("Software\\Scenerist\\FormStorage"));
  EXPECT_EQ(reg.readInteger("PanelLeft_Width"), 235);
  EXPECT_FALSE(reg.readBinaryData("Placement").isEmpty());
}

// Without a tray the window is the way in: it shows at start.
TEST_F(ProgramTest, WithoutATrayTheWindowShowsAtStart) {
  storeList();
  QProcess& program = start(QStringLiteral(SCENERIST_PROGRAM));
  ASSERT_TRUE(waitListening("scenerist"));
  EXPECT_TRUE(waitViewable("Scenerist", true));
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  EXPECT_TRUE(program.waitForFinished(15000));
}

// A left click on the icon docked in an XEmbed tray shows the window.
TEST_F(ProgramTest, AClickOnTheDockedIconShowsTheWindow) {
  ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed";
  storeList();
  const QString panelId = startTrayer();
  ASSERT_FALSE(panelId.isEmpty()) << "trayer shows no panel";
  QProcess& program = start(QStringLiteral(SCENERIST_PROGRAM));
  ASSERT_TRUE(waitListening("scenerist"));
  const QString iconId = dockedIcon(panelId);
  ASSERT_FALSE(iconId.isEmpty()) << "the icon is not in the tray";
  ASSERT_FALSE(topLevelViewable("Scenerist"));

  clickMiddle(iconId, 1);
  EXPECT_TRUE(waitViewable("Scenerist", true)) << "a click did not show the window";
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace scenerist::test

namespace scenerist::test {
namespace {

// The ids of the windows straight under the root.
QSet<QString> topLevels(const QString& tree) {
  static const QRegularExpression id(R"(^\s+(0x[0-9a-f]+) )", QRegularExpression::MultilineOption);
  QSet<QString> ids;
  for (auto it = id.globalMatch(tree); it.hasNext();) ids << it.next().captured(1);
  return ids;
}

int field(const QString& info, const QString& name) {
  const QRegularExpression line(QStringLiteral("%1:\\s+(-?\\d+)").arg(name));
  return line.match(info).captured(1).toInt();
}

// A right click on the icon docked in an XEmbed tray pops its menu up.
TEST_F(ProgramTest, ARightClickOnTheDockedIconOpensTheMenu) {
  ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed";
  storeList();
  const QString panelId = startTrayer();
  ASSERT_FALSE(panelId.isEmpty()) << "trayer shows no panel";
  start(QStringLiteral(SCENERIST_PROGRAM));
  ASSERT_TRUE(waitListening("scenerist"));
  const QString iconId = dockedIcon(panelId);
  ASSERT_FALSE(iconId.isEmpty()) << "the icon is not in the tray";
  const QSet<QString> before = topLevels(run("xwininfo", {"-root", "-children"}));
  clickMiddle(iconId, 3);

  // The menu is a new window of its own that no window manager places: override-redirect.
  QString popup;
  QElapsedTimer clock;
  clock.start();
  while (popup.isEmpty() && clock.elapsed() < 10000) {
    for (const QString& id : topLevels(run("xwininfo", {"-root", "-children"})) - before) {
      const QString info = run("xwininfo", {"-id", id});
      if (info.contains("IsViewable") && info.contains("Override Redirect State: yes"))
        popup = info;
    }
    if (popup.isEmpty()) QThread::msleep(100);
  }
  ASSERT_FALSE(popup.isEmpty()) << "no menu after a right click";
  // Sixteen rows and the longest caption.
  EXPECT_GE(field(popup, "Width"), 100) << popup.toStdString();
  EXPECT_GE(field(popup, "Height"), 200) << popup.toStdString();
}

}  // namespace
}  // namespace scenerist::test

namespace scenerist::test {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// A StatusNotifierItem watcher with a host always present: it keeps the items that register.
// QtDBus may call it on its own thread.
class ItemWatcher : public QDBusVirtualObject {
 public:
  QStringList items() const {
    QMutexLocker lock(&mutex_);
    return items_;
  }
  // As a watcher that starts afresh.
  void forget() {
    QMutexLocker lock(&mutex_);
    items_.clear();
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(R"(
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
)");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
      if (member == QLatin1String("Get") && args.size() == 2) {
        const QVariantMap all = properties();
        const QString name = args[1].toString();
        if (!all.contains(name)) return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all[name]))));
        return true;
      }
      if (member == QLatin1String("GetAll")) {
        connection.send(message.createReply(properties()));
        return true;
      }
      return false;
    }
    if (message.interface() != kWatcherService || args.size() != 1) return false;
    if (member == QLatin1String("RegisterStatusNotifierItem")) {
      // An item names its service, or only its path on the caller's connection.
      QString item = args[0].toString();
      if (item.startsWith('/')) item = message.service() + item;
      {
        QMutexLocker lock(&mutex_);
        items_ << item;
      }
      connection.send(message.createReply());
      QDBusMessage signal =
          QDBusMessage::createSignal(kWatcherPath, kWatcherService, "StatusNotifierItemRegistered");
      signal << item;
      connection.send(signal);
      return true;
    }
    if (member == QLatin1String("RegisterStatusNotifierHost")) {
      connection.send(message.createReply());
      connection.send(QDBusMessage::createSignal(kWatcherPath, kWatcherService,
                                                 "StatusNotifierHostRegistered"));
      return true;
    }
    return false;
  }

 private:
  QVariantMap properties() const {
    return {{"RegisteredStatusNotifierItems", items()},
            {"IsStatusNotifierHostRegistered", true},
            {"ProtocolVersion", 0}};
  }

  mutable QMutex mutex_;
  QStringList items_;
};

// One entry of a com.canonical.dbusmenu layout and the entries below it.
struct MenuNode {
  int id = 0;
  QVariantMap properties;
  QList<MenuNode> children;
};

MenuNode readMenuNode(const QDBusArgument& arg) {
  MenuNode node;
  arg.beginStructure();
  arg >> node.id >> node.properties;
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    node.children << readMenuNode(qvariant_cast<QDBusArgument>(child.variant()));
  }
  arg.endArray();
  arg.endStructure();
  return node;
}

// Waits for the watcher while keeping the test's own bus connection served.
template <typename Done>
bool waitFor(Done done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  return true;
}

// On a desktop with a StatusNotifierItem host the icon is a D-Bus item: it registers with the
// watcher, exports the tray menu in order, and a click sent over the bus runs the command.
TEST_F(ProgramTest, AsAStatusNotifierItemTheMenuIsServedOverTheBus) {
  ASSERT_FALSE(QStandardPaths::findExecutable("dbus-daemon").isEmpty())
      << "dbus-daemon is not installed";
  QDBusConnection bus = startBus();
  ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
  ItemWatcher watcher;
  ASSERT_TRUE(bus.registerVirtualObject(kWatcherPath, &watcher));
  ASSERT_TRUE(bus.registerService(kWatcherService));

  const QString folder = QString::fromStdString(makeTempDir("pictures"));
  QStringList pictures;
  for (const char* name : {"dawn.png", "noon.png", "dusk.png"}) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(pictures.size()) * 120, 200, 200));
    pictures << folder + "/" + name;
    ASSERT_TRUE(image.save(pictures.back()));
  }
  {
    RegistryStore store(RegistryStore::defaultPath());
    WallpaperEngine engine(store);
    for (const QString& path : pictures) engine.add(path, WallpaperStyle::Fit, 0, 0);
    engine.saveAndClose();
  }
  writeString(kCurrent, "Wallpaper", pictures[0]);

  QProcess& program = start(QStringLiteral(SCENERIST_PROGRAM));
  ASSERT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); }, 20000))
      << "no item registered with the watcher";
  const QString item = watcher.items().first();
  // A path-only registration came as "<connection>/<path>".
  const qsizetype slash = item.indexOf('/');
  const QString service = slash < 0 ? item : item.left(slash);
  const QString itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);

  QDBusMessage get =
      QDBusMessage::createMethodCall(service, itemPath, "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
  const QDBusMessage menuReply = bus.call(get, QDBus::Block, 10000);
  ASSERT_EQ(menuReply.type(), QDBusMessage::ReplyMessage) << menuReply.errorMessage().toStdString();
  const QString menuPath =
      qvariant_cast<QDBusObjectPath>(
          qvariant_cast<QDBusVariant>(menuReply.arguments().value(0)).variant())
          .path();
  ASSERT_FALSE(menuPath.isEmpty());

  auto layout = [&] {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "GetLayout");
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return reply.arguments().size() == 2
               ? readMenuNode(qvariant_cast<QDBusArgument>(reply.arguments()[1]))
               : MenuNode{};
  };
  // The tray menu's items, separators as empty strings.
  const QStringList expected = {"Show Scenerist",
                                "Program Options...",
                                "",
                                "Current Wallpaper List",
                                "Current Wallpaper:  dawn.png",
                                "Previous Wallpaper:  ",
                                "",
                                "Select Next Wallpaper",
                                "Select Next Random Wallpaper",
                                "Select Previous Wallpaper",
                                "",
                                "Clear Desktop Wallpaper",
                                "",
                                "Hide Desktop Icons",
                                "",
                                "About Scenerist...",
                                "Exit Scenerist"};
  const MenuNode root = layout();
  QStringList labels;
  int nextId = -1;
  for (const MenuNode& node : root.children) {
    const bool separator = node.properties.value("type").toString() == QLatin1String("separator");
    labels << (separator ? QString() : node.properties.value("label").toString());
    if (labels.back() == QLatin1String("Select Next Wallpaper")) nextId = node.id;
  }
  EXPECT_EQ(labels, expected);
  ASSERT_GE(nextId, 0);

  QDBusMessage event =
      QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "Event");
  event << nextId << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
  const QDBusMessage eventReply = bus.call(event, QDBus::Block, 10000);
  ASSERT_EQ(eventReply.type(), QDBusMessage::ReplyMessage)
      << eventReply.errorMessage().toStdString();

  // The running program answers what it shows now.
  const QString changed =
      QStringLiteral("List: \nCurrent: %1\nPrevious: %2\n").arg(pictures[1], pictures[0]);
  QString status;
  ASSERT_TRUE(waitFor(
      [&] {
        QProcess ask;
        ask.setProcessEnvironment(program.processEnvironment());
        ask.start(QStringLiteral(SCENERIST_PROGRAM), {"--status"});
        ask.waitForFinished(10000);
        status = QString::fromUtf8(ask.readAllStandardOutput());
        return status == changed;
      },
      15000))
      << status.toStdString();

  // Activate, a host's single click, shows the window.
  ASSERT_FALSE(topLevelViewable("Scenerist"));
  QDBusMessage activate = QDBusMessage::createMethodCall(service, itemPath,
                                                         "org.kde.StatusNotifierItem", "Activate");
  activate << 0 << 0;
  const QDBusMessage activated = bus.call(activate, QDBus::Block, 10000);
  ASSERT_EQ(activated.type(), QDBusMessage::ReplyMessage) << activated.errorMessage().toStdString();
  EXPECT_TRUE(waitViewable("Scenerist", true)) << "Activate did not show the window";

  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitCode(), 0);
}

// A tray that restarts gets the icon again: the program docks in the new XEmbed tray, and
// registers again with a StatusNotifierWatcher that comes back on the bus. The window stays
// hidden meanwhile.
TEST_F(ProgramTest, TheIconComesBackWhenTheTrayRestarts) {
  storeList();
  const QString panelId = startTrayer();
  ASSERT_FALSE(panelId.isEmpty()) << "trayer shows no panel";
  QProcess* trayer = programs_.back().get();
  start(QStringLiteral(SCENERIST_PROGRAM));
  ASSERT_TRUE(waitListening("scenerist"));
  ASSERT_FALSE(dockedIcon(panelId).isEmpty()) << "the icon is not in the tray";
  trayer->kill();
  ASSERT_TRUE(trayer->waitForFinished(5000));
  const QString again = startTrayer();
  ASSERT_FALSE(again.isEmpty()) << "the second trayer shows no panel";
  EXPECT_FALSE(dockedIcon(again).isEmpty()) << "the icon did not come back";
  EXPECT_FALSE(topLevelViewable("Scenerist"));
}

TEST_F(ProgramTest, TheItemRegistersAgainWithAWatcherThatComesBack) {
  ASSERT_FALSE(QStandardPaths::findExecutable("dbus-daemon").isEmpty())
      << "dbus-daemon is not installed";
  QDBusConnection bus = startBus();
  ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
  ItemWatcher watcher;
  ASSERT_TRUE(bus.registerVirtualObject(kWatcherPath, &watcher));
  ASSERT_TRUE(bus.registerService(kWatcherService));
  storeList();
  start(QStringLiteral(SCENERIST_PROGRAM));
  ASSERT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); }, 20000))
      << "no item registered with the watcher";
  const QString item = watcher.items().first();

  ASSERT_TRUE(bus.unregisterService(kWatcherService));
  watcher.forget();
  ASSERT_TRUE(bus.registerService(kWatcherService));
  EXPECT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); }, 20000))
      << "the item did not register again";
  EXPECT_EQ(watcher.items(), QStringList{item});
  EXPECT_FALSE(topLevelViewable("Scenerist"));
}

}  // namespace
}  // namespace scenerist::test
