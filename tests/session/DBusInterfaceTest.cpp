// The session bus interface over a real engine and store, on a private dbus-daemon, driven
// from outside by gdbus as a script would.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QXmlStreamReader>
#include <memory>

#include "../desktop/Servers.h"
#include "desktop/DesktopSession.h"
#include "engine/SoundPlayer.h"
#include "engine/WallpaperEngine.h"
#include "session/ChangeHook.h"
#include "session/DBusInterface.h"
#include "session/WallpaperSession.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

// Runs the session's D-Bus interface in the test process and calls it from gdbus child processes.
// For each test the fixture builds store, engine, session and interface in that order, publishes
// them on a fresh connection to one private bus daemon, and takes them down in reverse. The
// interface answers on the test's own thread, so waiting for a child or for a result has to keep
// the event loop turning. Results are checked in gdbus's printed text and directly in the engine,
// store and session objects. The desktop classes are stubs, so nothing reaches a real desktop.
class PlainDesktop : public WallpaperDesktop, public SoundPlayer {
 public:
  void setWallpaper(const QString&, WallpaperStyle, uint32_t, uint32_t) override {}
  void clearWallpaper() override {}
  void play(const QString&) override {}
};

// Setters report success and change nothing. The one answer a test can steer is replacedBy,
// through the replaced field.
class QuietDesktopSession : public desktop::DesktopSession {
 public:
  bool setIconsHidden(bool) override { return true; }
  std::optional<uint32_t> backgroundColor() override { return std::nullopt; }
  void setBackgroundColor(uint32_t) override {}
  bool startsWithSession() override { return false; }
  bool setStartsWithSession(bool) override { return true; }
  void playChangeSound(const QString&) override {}
  // The argument is ignored. An empty text means nothing has replaced the wallpaper, which is what
  // the interface turns into false for WallpaperReplaced.
  QString replacedBy(const QString&) override { return replaced; }
  QString replaced;
};

struct Outcome {
  // Stays -1 for a program that did not end normally, so a crash can't pass for exit code 0.
  int exitCode = -1;
  QString out;
  QString err;
};

// Waits for the process while this thread's loop serves the bus.
void waitFor(QProcess& process, int ms) {
  // A process that is not running sends no further finished signal, so the loop below would sit
  // until the timer ran out.
  if (process.state() == QProcess::NotRunning) return;
  QEventLoop loop;
  // The process's end and the timer both quit the loop, and whichever comes first wins. The caller
  // isn't told which one it was.
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  // The loop is the timer's context object, so a timer still pending when this function returns is
  // dropped with it.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // QProcess::waitForFinished would block this thread without serving the bus: gdbus would wait
  // for an answer that only this thread can give.
  loop.exec();
}

// Serves the bus until done() or ms ran out.
template <typename Done>
bool serveUntil(Done done, int ms) {
  // done() is called again on each round and once more at the end, so it must bear repeated calls,
  // such as a read that adds to what it has seen.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  // Asked afresh rather than judged by the clock, so a result that arrives in the last round still
  // counts.
  return done();
}

class DBusInterfaceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Only one application object may exist in a process, and the test runner may have made it
    // already.
    if (!QCoreApplication::instance()) {
      // QCoreApplication keeps references to argc and argv for its whole life, so they are static
      // and not locals of this function.
      static int argc = 1;
      static char name[] = "scenerist-dbus-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    // One daemon serves the whole suite. The tests stay apart through their separate connections.
    bus_ = new desktop::test::SessionBus(desktop::test::startSessionBus());
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }

  void SetUp() override {
    dir_ = QString::fromStdString(test::makeTempDir("dbus"));
    // Set before the store and engine are built, so data paths resolved through this variable fall
    // in the test's own directory and not in the user's home.
    setenv("XDG_DATA_HOME", (dir_ + "/data").toLocal8Bit().constData(), 1);
    store_ = std::make_unique<RegistryStore>(dir_ + "/registry.db");
    // The engine works on the store by reference, and the session below on the engine, the
    // settings and the store, so each must outlive what is built after it. desktop_ is passed
    // twice because it plays both roles, wallpaper desktop and sound player.
    engine_ = std::make_unique<WallpaperEngine>(
        *store_, WallpaperEnvironment{&desktop_, &desktop_,
                                      applyOptionsFrom(settings_, [] { return ScreenSize{64, 48}; }),
                                      {}});
    session_ = std::make_unique<WallpaperSession>(*engine_, settings_, *store_, desktopSession_);
    // A connection of its own per test: the name goes with it.
    connectionName_ = QStringLiteral("dbus-test-%1").arg(++connections_);
    QDBusConnection connection =
        QDBusConnection::connectToBus(QString::fromStdString(bus_->address), connectionName_);
    // Without a connection the rest of the setup has no meaning, so ASSERT ends the test here.
    ASSERT_TRUE(connection.isConnected());
    interface_ = std::make_unique<DBusInterface>(*session_);
    // Reads free_ at the time of asking, so a test can make the program busy or free while a call
    // is waiting.
    interface_->setFreeTest([this] { return free_; });
    // Short, so the busy test ends soon; CallsWaitForAFreeProgramThenAnswerBusy measures against
    // this 300.
    interface_->setMaxWaitMs(300);
    interface_->setShowWindow([this] { ++shown_; });
    QString why;
    ASSERT_TRUE(interface_->publish(connection, &why)) << why.toStdString();
  }
  void TearDown() override {
    // The interface goes first, while the session it uses and the connection it is published on
    // still exist. The rest follows in reverse order of building.
    interface_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
    session_.reset();
    engine_.reset();
    store_.reset();
  }

  // Writes a small but valid PNG, so the engine can really read and render it.
  QString picture(const QString& name) {
    const QString path = dir_ + u'/' + name;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  // The content is written as given whatever the name says, which lets a test make a .png that
  // holds no picture. The file is closed on return, so its content is on disk before the path is
  // used.
  QString textFile(const QString& name, const QByteArray& text) {
    const QString path = dir_ + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }

  static QProcessEnvironment busEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The private address goes only into the child's environment, so gdbus --session finds this
    // bus while the test process keeps its own environment.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(bus_->address));
    return env;
  }
  static Outcome run(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessEnvironment(busEnvironment());
    process.start(program, args);
    waitFor(process, 15000);
    // The exit code means something only after a normal exit; a crash or a kill is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }
  // gdbus call of member (interface.Method) with args in GVariant text.
  static Outcome call(const QString& member, const QStringList& args = {}) {
    // gdbus takes what follows the method name as the method's arguments, so args must come last.
    return run(QStringLiteral("gdbus"),
               QStringList{"call", "--session", "--timeout", "20", "--dest",
                           DBusInterface::kService, "--object-path", DBusInterface::kPath,
                           "--method", member} +
                   args);
  }
  static Outcome method(const QString& name, const QStringList& args = {}) {
    return call(QLatin1String(DBusInterface::kInterface) + u'.' + name, args);
  }
  // Gives the reply as gdbus prints it: a tuple of one variant, such as "(<false>,)". A failed
  // read gives an empty text, since errors go to the error output.
  static QString getProperty(const QString& name) {
    return call("org.freedesktop.DBus.Properties.Get",
                {DBusInterface::kInterface, name})
        .out.trimmed();
  }
  // The value must be written as a variant, "<true>" and not "true", because Set takes its value
  // in that form.
  static Outcome setProperty(const QString& name, const QString& value) {
    return call("org.freedesktop.DBus.Properties.Set", {DBusInterface::kInterface, name, value});
  }
  // GVariant text of a string, as gdbus prints it.
  static QString quoted(const QString& text) { return u'\'' + text + u'\''; }

  static inline desktop::test::SessionBus* bus_ = nullptr;
  // Static because each test gets a new fixture object; the count goes on across tests and gives
  // dbus-test-1, dbus-test-2 and so on.
  static inline int connections_ = 0;
  QString connectionName_;
  QString dir_;
  Settings settings_;
  PlainDesktop desktop_;
  QuietDesktopSession desktopSession_;
  std::unique_ptr<RegistryStore> store_;
  std::unique_ptr<WallpaperEngine> engine_;
  std::unique_ptr<WallpaperSession> session_;
  std::unique_ptr<DBusInterface> interface_;
  bool free_ = true;
  int shown_ = 0;
};

// The members of one interface element as "method Next(s)", "property Cycling b readwrite",
// "signal WallpaperChanged(ss)".
QSet<QString> members(const QString& xml, const QString& interfaceName) {
  // A set, so the order in which two documents list their members makes no difference.
  QSet<QString> found;
  QXmlStreamReader reader(xml);
  bool inside = false;
  QString current, args;
  while (!reader.atEnd()) {
    reader.readNext();
    const QString name = reader.name().toString();
    const auto attr = [&](const char* a) { return reader.attributes().value(QLatin1String(a)).toString(); };
    if (reader.isStartElement() && name == QLatin1String("interface")) {
      // Introspection also returns the standard interfaces. Only elements within the one asked for
      // are collected.
      inside = attr("name") == interfaceName;
    } else if (reader.isEndElement() && name == QLatin1String("interface")) {
      inside = false;
    } else if (!inside) {
      continue;
    } else if (reader.isStartElement() && (name == QLatin1String("method") ||
                                           name == QLatin1String("signal"))) {
      current = name + u' ' + attr("name");
      args.clear();
    } else if (reader.isStartElement() && name == QLatin1String("arg")) {
      // Types are joined in document order whatever the argument's direction: two arguments of
      // type s give "ss", and the member ends as "(ss)".
      args += attr("type");
    } else if (reader.isEndElement() &&
               (name == QLatin1String("method") || name == QLatin1String("signal"))) {
      // Stored at the closing element, when all its arguments have been seen. The reader reports
      // an end for a self-closing element too, so members without arguments come out as "()".
      found << current + u'(' + args + u')';
    } else if (reader.isStartElement() && name == QLatin1String("property")) {
      // A property has all that is compared in its attributes, so it is complete at its start
      // element.
      found << QStringLiteral("property %1 %2 %3").arg(attr("name"), attr("type"), attr("access"));
    }
  }
  // Broken XML also ends the loop, and the members found until then would look like a full result.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return found;
}

TEST_F(DBusInterfaceTest, IntrospectionIsTheInstalledXml) {
  QFile file(QStringLiteral(SCENERIST_TEST_DATA_DIR "/../resources/dbus/"
                            "io.github.scenerist.Scenerist1.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QSet<QString> repository =
      members(QString::fromUtf8(file.readAll()), DBusInterface::kInterface);
  // The count keeps the comparison below from passing on two empty sets, as it would if the
  // interface name matched nothing. A member added to the interface needs this number raised.
  EXPECT_EQ(repository.size(), 14);
  const Outcome introspected = run("gdbus", {"introspect", "--session", "--xml", "--dest",
                                             DBusInterface::kService, "--object-path",
                                             DBusInterface::kPath});
  ASSERT_EQ(introspected.exitCode, 0) << introspected.err.toStdString();
  EXPECT_EQ(members(introspected.out, DBusInterface::kInterface), repository);
  EXPECT_TRUE(introspected.out.contains("org.freedesktop.DBus.Properties"));
}

// Each step runs on the state the ones before it left; "*" takes any current wallpaper.
TEST_F(DBusInterfaceTest, MethodsGoThroughTheSession) {
  const QString a = picture("a.png"), b = picture("b.png"), c = picture("c.png");
  const QString broken = textFile("broken.png", "not a picture");
  const QString text = textFile("notes.txt", "words");
  QDir(dir_).mkdir("folder");
  // The list starts as a, b. c stays out of it, so that setting it later shows the adding.
  engine_->add(a, WallpaperStyle::Center, 0, 0);
  engine_->add(b, WallpaperStyle::Center, 0, 0);
  // This is well-formed UTF-8 holding the replacement character U+FFFD, so unlike the raw bytes in
  // RefusalsAreErrorsOfTheirOwn it does travel over the bus and is refused by the program.
  const QString invalid = QString::fromUtf8("/nowhere/\xef\xbf\xbd.png");
  struct Step {
    const char* method;
    QStringList args;
    const char* error;  // empty for success
    QString current;
  };
  // From b, Next wraps round to a. The two unreadable files differ: notes.txt fails and leaves c
  // current, while broken.png fails but has already become current and joined the list. Calls
  // refused for their arguments or name change nothing.
  const Step steps[] = {
      {"Next", {}, "", b},  // the current wallpaper is in no list yet: the second item
      {"Next", {}, "", a},
      {"Previous", {}, "", b},
      {"Previous", {}, "", a},
      {"Random", {}, "", "*"},
      {"SetWallpaper", {quoted(a)}, "", a},
      {"SetWallpaper", {quoted(c)}, "", c},  // not in the list: added to its end
      {"SetWallpaper", {quoted(dir_ + "/missing.png")}, "io.github.scenerist.Error.NotFound", c},
      {"SetWallpaper", {quoted(dir_ + "/folder")}, "io.github.scenerist.Error.NotFound", c},
      {"SetWallpaper", {quoted("")}, "io.github.scenerist.Error.NotFound", c},
      {"SetWallpaper", {quoted(invalid)}, "io.github.scenerist.Error.NotFound", c},
      {"SetWallpaper", {quoted(text)}, "io.github.scenerist.Error.Failed", c},
      {"SetWallpaper", {quoted(broken)}, "io.github.scenerist.Error.Failed", broken},
      {"SetWallpaper", {}, "org.freedesktop.DBus.Error.InvalidArgs", broken},
      {"Next", {"'extra'"}, "org.freedesktop.DBus.Error.InvalidArgs", broken},
      {"NoSuchMethod", {}, "org.freedesktop.DBus.Error.UnknownMethod", broken},
      {"Clear", {}, "", ""},
      {"ShowWindow", {}, "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.args.join(' ').toStdString());
    const Outcome outcome = method(step.method, step.args);
    if (*step.error == 0) {
      EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
      // A method without a return value is printed as an empty tuple.
      EXPECT_EQ(outcome.out.trimmed(), "()");
    } else {
      EXPECT_NE(outcome.exitCode, 0);
      EXPECT_TRUE(outcome.err.contains(step.error)) << outcome.err.toStdString();
    }
    if (step.current != "*") {
      EXPECT_EQ(engine_->currentWallpaper, step.current);
    }
  }
  // a was set again without being listed twice, c and broken.png were added at the end, and the
  // missing file, the folder and the text file were not. Clear empties the current wallpaper but
  // not the list.
  EXPECT_EQ(engine_->paths(), (QStringList{a, b, c, broken}));
  EXPECT_EQ(shown_, 1);
}

TEST_F(DBusInterfaceTest, RefusalsAreErrorsOfTheirOwn) {
  // Holds only the last part of the error name; the common prefix is put on in the check.
  struct Case {
    const char* method;
    const char* error;
  };
  // An empty list and no previous wallpaper.
  for (const Case& c : {Case{"Next", "EmptyList"}, Case{"Random", "EmptyList"},
                        Case{"Previous", "NotFound"}}) {
    const Outcome outcome = method(c.method);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("io.github.scenerist.Error.") + c.error))
        << c.method << ": " << outcome.err.toStdString();
  }
  // A path that is no UTF-8 never reaches the program; it serves on.
  const Outcome bytes = run("sh", {"-c", QStringLiteral("gdbus call --session --dest %1 "
                                                        "--object-path %2 --method %3.SetWallpaper "
                                                        "\"'/tmp/$(printf '\\377\\376').png'\"")
                                             .arg(DBusInterface::kService, DBusInterface::kPath,
                                                  DBusInterface::kInterface)});
  // The shell's printf makes the bytes because a QString argument could not carry them unchanged
  // to gdbus.
  EXPECT_NE(bytes.exitCode, 0);
  EXPECT_EQ(method("Clear").exitCode, 0);
}

TEST_F(DBusInterfaceTest, CallsWaitForAFreeProgramThenAnswerBusy) {
  const QString a = picture("a.png");
  engine_->add(a, WallpaperStyle::Center, 0, 0);
  free_ = false;
  QElapsedTimer clock;
  clock.start();
  const Outcome late = method("Next");
  // Only a lower bound: the time gdbus takes to start comes on top of the 300 ms wait.
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_TRUE(late.err.contains("io.github.scenerist.Error.Busy")) << late.err.toStdString();
  // A call answered with Busy must not have changed the wallpaper as well.
  EXPECT_TRUE(engine_->currentWallpaper.isEmpty());
  // Property reads never wait.
  EXPECT_EQ(getProperty("CurrentWallpaper"), "(<''>,)");
  // Freed before the limit: the waiting call runs.
  QTimer::singleShot(100, [this] { free_ = true; });
  // The timer fires in the loop that runs while gdbus is waited for. It counts from before gdbus
  // starts, so on a slow machine the call may find the program already free, and the result is the
  // same.
  const Outcome waited = method("Next");
  EXPECT_EQ(waited.exitCode, 0) << waited.err.toStdString();
  EXPECT_EQ(engine_->currentWallpaper, a);
}

TEST_F(DBusInterfaceTest, Properties) {
  const QString a = picture("a.png"), b = picture("b.png");
  engine_->add(a, WallpaperStyle::Center, 0, 0);
  engine_->add(b, WallpaperStyle::Center, 0, 0);
  // Written straight into the engine, so the reads have known values without a change having taken
  // place.
  engine_->currentWallpaper = a;
  engine_->previousWallpaper = b;
  engine_->currentListName = "Holiday";
  {
    RegistryKey reg(*store_);
    // Created before holiday, yet Lists must give holiday first. Plain character order would put
    // the capital W ahead, so this shows sorting without regard to case.
    ASSERT_TRUE(reg.createKey("Software\\Scenerist\\Wallpapers\\Work"));
    ASSERT_TRUE(reg.createKey("Software\\Scenerist\\Wallpapers\\holiday"));
  }
  struct Case {
    const char* name;
    const char* set;  // GVariant text to set, or nothing
    const char* error;
    QString value;  // what Get answers afterwards
  };
  // Rows build on each other: a refused set must leave the value of the row before it, so Cycling
  // is still true after 'yes'. 100 seconds become 2 minutes, 120. The largest uint32 is cut to
  // 65535 * 3600 + 59 * 60 = 235929540.
  const Case cases[] = {
      {"CurrentWallpaper", nullptr, "", "(<" + quoted(a) + ">,)"},
      {"PreviousWallpaper", nullptr, "", "(<" + quoted(b) + ">,)"},
      {"CurrentList", nullptr, "", "(<'Holiday'>,)"},
      {"Lists", nullptr, "", "(<['holiday', 'Work']>,)"},
      {"Cycling", nullptr, "", "(<false>,)"},
      {"CyclePeriod", nullptr, "", "(<uint32 0>,)"},
      {"Cycling", "<true>", "", "(<true>,)"},
      {"CyclePeriod", "<uint32 5400>", "", "(<uint32 5400>,)"},
      {"CyclePeriod", "<uint32 100>", "", "(<uint32 120>,)"},  // whole minutes
      {"CyclePeriod", "<uint32 4294967295>", "", "(<uint32 235929540>,)"},  // 65535 h 59 min
      {"Cycling", "<'yes'>", "InvalidArgs", "(<true>,)"},
      {"CyclePeriod", "<-5>", "InvalidArgs", "(<uint32 235929540>,)"},
      {"CurrentWallpaper", "<'/x.png'>", "PropertyReadOnly", "(<" + quoted(a) + ">,)"},
      {"Nothing", "<1>", "UnknownProperty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.set ? c.set : ""));
    if (c.set) {
      const Outcome outcome = setProperty(c.name, c.set);
      if (*c.error == 0) {
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
      } else {
        EXPECT_TRUE(outcome.err.contains(c.error)) << outcome.err.toStdString();
      }
    }
    // The unknown property has no value to read back, so its row leaves this empty.
    if (!c.value.isEmpty()) {
      EXPECT_EQ(getProperty(c.name), c.value);
    }
  }
  // Written to the store as the options dialog would.
  Settings stored;
  // Loaded into a fresh Settings, so the values can only come from the store and not from the
  // session's memory.
  loadConfig(stored, *store_);
  EXPECT_TRUE(stored.cycle);
  EXPECT_EQ(stored.cycleHours, 65535);
  EXPECT_EQ(stored.cycleMins, 59);
  const Outcome all = call("org.freedesktop.DBus.Properties.GetAll", {DBusInterface::kInterface});
  for (const char* name : {"CurrentWallpaper", "PreviousWallpaper", "CurrentList", "Lists",
                           "Cycling", "CyclePeriod", "WallpaperReplaced"})
    EXPECT_TRUE(all.out.contains(QStringLiteral("'%1':").arg(name))) << all.out.toStdString();

  // Asked of the desktop at each read, and only once we changed the desktop at all.
  desktopSession_.replaced = "GNOME shows /elsewhere/x.png";
  // The desktop already names another picture, but the store holds no wallpaper of ours yet, so
  // nothing of ours can have been replaced.
  EXPECT_EQ(getProperty("WallpaperReplaced"), "(<false>,)");
  {
    RegistryKey reg(*store_);
    ASSERT_TRUE(reg.openKey("Control Panel\\Desktop", true));
    // Leaves the rendered file in the store as the wallpaper that was set, which is the second
    // condition for WallpaperReplaced.
    reg.writeString("Wallpaper", engine_->renderedFile());
  }
  EXPECT_EQ(getProperty("WallpaperReplaced"), "(<true>,)");
  desktopSession_.replaced.clear();
  EXPECT_EQ(getProperty("WallpaperReplaced"), "(<false>,)");
  EXPECT_TRUE(setProperty("WallpaperReplaced", "<true>").err.contains("PropertyReadOnly"));
}

TEST_F(DBusInterfaceTest, SignalsFollowEveryChange) {
  const QString a = picture("a.png");
  engine_->add(a, WallpaperStyle::Center, 0, 0);
  QProcess monitor;
  monitor.setProcessEnvironment(busEnvironment());
  // The monitor runs beside the gdbus calls for the whole test and prints each signal it receives.
  monitor.start("gdbus", {"monitor", "--session", "--dest", DBusInterface::kService,
                          "--object-path", DBusInterface::kPath});
  QString seen;
  // Each read takes only new output, so it is added to seen; a signal that arrives in pieces is
  // still found whole.
  const auto read = [&] {
    seen += QString::fromUtf8(monitor.readAllStandardOutput());
    return seen;
  };
  // A signal sent before the monitor listens would be lost, so the first step waits for its
  // opening line.
  ASSERT_TRUE(serveUntil([&] { return read().contains("Monitoring signals"); }, 10000));
  // Taken before any change and expected in the signal afterwards, so the path must stay the same
  // from one change to the next.
  const QString rendered = engine_->renderedFile();
  struct Step {
    std::function<void()> act;
    QString expected;
  };
  // An empty act waits for the second signal of the change before it, the one for the properties.
  // Next reports CurrentWallpaper alone, since the previous wallpaper was empty and stays so;
  // Clear changes both. The search covers all output so far, so the order of signals is not
  // checked.
  const Step steps[] = {
      {[] { method("Next"); },
       QStringLiteral("io.github.scenerist.Scenerist1.WallpaperChanged (%1, %2)")
           .arg(quoted(a), quoted(rendered))},
      {[] {}, QStringLiteral("{'CurrentWallpaper': <%1>}").arg(quoted(a))},
      {[] { method("Clear"); }, "io.github.scenerist.Scenerist1.WallpaperChanged ('', '')"},
      {[] {}, QStringLiteral("{'CurrentWallpaper': <''>, 'PreviousWallpaper': <%1>}").arg(quoted(a))},
      {[] { setProperty("Cycling", "<true>"); }, "{'Cycling': <true>}"},
      {[] { setProperty("CyclePeriod", "<uint32 600>"); }, "{'CyclePeriod': <uint32 600>}"},
      {[this] {
         // Store and engine are changed behind the session's back, so announceLists has to be
         // called for the signal to go out.
         RegistryKey reg(*store_);
         reg.createKey("Software\\Scenerist\\Wallpapers\\Garden");
         engine_->currentListName = "Garden";
         session_->announceLists();
       },
       "{'CurrentList': <'Garden'>, 'Lists': <['Garden']>}"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.expected.toStdString());
    step.act();
    EXPECT_TRUE(serveUntil([&] { return read().contains(step.expected); }, 5000))
        << seen.toStdString();
  }
  // The monitor does not end by itself. Waiting after the kill keeps the QProcess from being
  // destroyed while its program runs.
  monitor.kill();
  monitor.waitForFinished(5000);
}

TEST_F(DBusInterfaceTest, EachChangeRunsTheCommandAfterIt) {
  const QString a = picture("a.png");
  const QString log = dir_ + "/log";
  Settings settings = session_->settings();
  // The log path follows the script as a separate argument, so sh sees it as $0. Each run adds one
  // line: wallpaper, rendered file and list, parted by bars.
  settings.afterChangeCommand =
      QStringLiteral("sh -c 'echo \"$SCENERIST_WALLPAPER|$SCENERIST_RENDERED|$SCENERIST_LIST\" "
                     ">> \"$0\"' '%1'")
          .arg(log);
  session_->setSettings(settings);
  engine_->currentListName = "Holiday";
  // Gives an empty text until the command has created the file, so it can be polled.
  const auto logged = [&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  ASSERT_EQ(method("SetWallpaper", {quoted(a)}).exitCode, 0);
  // Compared for equality with the whole log, so a command run twice for one change would fail the
  // test.
  const QString first = a + u'|' + engine_->renderedFile() + "|Holiday\n";
  EXPECT_TRUE(serveUntil([&] { return logged() == first; }, 5000)) << logged().toStdString();
  ASSERT_EQ(method("Clear").exitCode, 0);
  // After a clear both paths are empty and only the list name remains: "||Holiday".
  EXPECT_TRUE(serveUntil([&] { return logged() == first + "||Holiday\n"; }, 5000))
      << logged().toStdString();
  // A failing command is told once.
  QStringList told;
  QObject::connect(session_.get(), &WallpaperSession::afterChangeFailed,
                   [&](const QString& message) { told << message; });
  settings.afterChangeCommand = "false";
  session_->setSettings(settings);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(method("Next").exitCode, 0);
    // The command runs on after the method has answered. Waiting for its end makes the two
    // failures separate runs.
    serveUntil([&] { return !session_->changeHook().isRunning(); }, 5000);
  }
  // Two changes failed and one message came, with the exit status and the command in it.
  EXPECT_EQ(told, QStringList{"The command after a change ended with status 1: false"});
}

TEST_F(DBusInterfaceTest, ASecondOwnerIsRefusedTheName) {
  // Shares the session but publishes on a connection of its own, so the bus sees a different owner
  // asking for the name.
  DBusInterface second(*session_);
  QString why;
  EXPECT_FALSE(second.publish(QDBusConnection::connectToBus(
                                  QString::fromStdString(bus_->address), "second-owner"),
                              &why));
  // The message must name the service, so the user can tell which name is taken.
  EXPECT_TRUE(why.contains(DBusInterface::kService)) << why.toStdString();
  QDBusConnection::disconnectFromBus("second-owner");
  // A QDBusConnection made from a name that was never connected is not connected, which publish
  // has to report instead of trying to register. why is reused, so the old message must be
  // replaced.
  EXPECT_FALSE(second.publish(QDBusConnection(QStringLiteral("never-connected")), &why));
  EXPECT_EQ(why, "no session bus");
  // The first still answers.
  EXPECT_EQ(method("Clear").exitCode, 0);
}

}  // namespace
}  // namespace scenerist
