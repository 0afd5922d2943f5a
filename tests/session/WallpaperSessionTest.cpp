// The session's commands and automatic changes over a real engine and store, with a desktop
// and a notifier that record what they are asked; notifications over a private session bus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantMap>
#include <memory>

#include "../desktop/Servers.h"
#include "desktop/DesktopSession.h"
#include "engine/SoundPlayer.h"
#include "engine/WallpaperEngine.h"
#include "session/Notifier.h"
#include "session/WallpaperSession.h"
#include "support/TestEnv.h"
#include "system/Registry.h"

namespace scenerist {
namespace {

class RecordingDesktop : public WallpaperDesktop, public SoundPlayer {
 public:
  void setWallpaper(const QString& file, WallpaperStyle, uint32_t, uint32_t) override {
    shown << file;
  }
  void clearWallpaper() override { ++cleared; }
  void play(const QString& file) override { sounds << file; }
  QStringList shown;
  QStringList sounds;
  int cleared = 0;
};

class QuietDesktopSession : public desktop::DesktopSession {
 public:
  bool setIconsHidden(bool hidden) override {
    iconsHidden = hidden;
    return true;
  }
  std::optional<uint32_t> backgroundColor() override { return std::nullopt; }
  void setBackgroundColor(uint32_t) override {}
  bool startsWithSession() override { return false; }
  bool setStartsWithSession(bool) override { return true; }
  void playChangeSound(const QString&) override {}
  // What the desktop makes of every change from now on.
  QString takeChangeFailure() override { return changeFailure; }
  void setLockScreenFollows(bool on) override { lockFollows = on; }
  QString takeLockScreenFailure() override { return lockFollows ? lockFailure : QString(); }
  bool iconsHidden = false;
  QString changeFailure;
  bool lockFollows = false;
  QString lockFailure;
};

class RecordingNotifier : public Notifier {
 public:
  void notify(const QString& summary, const QString& body) override {
    told << summary + u'|' + body;
  }
  QStringList told;
};

class WallpaperSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "scenerist-session-test";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    dir_ = QString::fromStdString(test::makeTempDir("session"));
    setenv("XDG_DATA_HOME", (dir_ + "/data").toLocal8Bit().constData(), 1);
    store_ = std::make_unique<RegistryStore>(dir_ + "/registry.db");
    settings_.playWave = true;
    settings_.waveFile = "chime.wav";
    engine_ = std::make_unique<WallpaperEngine>(
        *store_, WallpaperEnvironment{&desktop_, &desktop_,
                                      applyOptionsFrom(settings_, [] { return ScreenSize{64, 48}; }),
                                      {}});
    session_ = std::make_unique<WallpaperSession>(*engine_, settings_, *store_, desktopSession_);
    session_->setNotifier(&notifier_);
  }
  void TearDown() override {
    session_.reset();
    engine_.reset();
    store_.reset();
  }

  QString picture(const QString& name) {
    const QString path = dir_ + u'/' + name;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  QString broken(const QString& name) {
    const QString path = dir_ + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    return path;
  }
  void add(const QStringList& paths) {
    for (const QString& p : paths) engine_->add(p, WallpaperStyle::Center, 0, 0);
  }

  QString dir_;
  Settings settings_;
  RecordingDesktop desktop_;
  QuietDesktopSession desktopSession_;
  RecordingNotifier notifier_;
  std::unique_ptr<RegistryStore> store_;
  std::unique_ptr<WallpaperEngine> engine_;
  std::unique_ptr<WallpaperSession> session_;
};

TEST_F(WallpaperSessionTest, AutomaticChangeSkipsWhatItCannotShowAndTellsItOnce) {
  const QString a = picture("a.png"), c = picture("c.png");
  const QString missing = dir_ + "/missing.png", bad = broken("bad.png");
  add({a, missing, bad, c});
  engine_->currentWallpaper = a;
  QSignalSpy changed(session_.get(), &WallpaperSession::wallpaperChanged);
  QSignalSpy failed(session_.get(), &WallpaperSession::automaticChangeFailed);

  session_->automaticChange();
  EXPECT_EQ(engine_->currentWallpaper, c);
  // The skipped items never count as shown: the previous one is what was on the desktop.
  EXPECT_EQ(engine_->previousWallpaper, a);
  EXPECT_EQ(desktop_.shown.size(), 1);
  EXPECT_TRUE(desktop_.sounds.isEmpty());  // automatic changes are quiet
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(engine_->count(), 4);  // the invalid-image settings are off
  EXPECT_EQ(notifier_.told, QStringList{"Scenerist|Wallpaper does not exist: " + missing});
  ASSERT_EQ(failed.count(), 1);

  // The same failures again are not told again.
  engine_->currentWallpaper = a;
  session_->automaticChange();
  EXPECT_EQ(engine_->currentWallpaper, c);
  EXPECT_EQ(notifier_.told.size(), 1);
  EXPECT_EQ(failed.count(), 1);
}

TEST_F(WallpaperSessionTest, AWholePassOfFailuresGivesUpAndChangesNothing) {
  const QString shown = picture("shown.png");
  add({broken("x.png"), dir_ + "/gone.png", broken("y.png")});
  engine_->currentWallpaper = shown;
  engine_->previousWallpaper = "/earlier.png";
  QSignalSpy changed(session_.get(), &WallpaperSession::wallpaperChanged);
  session_->automaticChange();
  EXPECT_EQ(engine_->currentWallpaper, shown);
  EXPECT_EQ(engine_->previousWallpaper, "/earlier.png");
  EXPECT_TRUE(desktop_.shown.isEmpty());
  EXPECT_EQ(changed.count(), 0);
  // With the current wallpaper not in the list the pass starts at the second item.
  EXPECT_EQ(notifier_.told, QStringList{"Scenerist|Wallpaper does not exist: " + dir_ + "/gone.png"});
}

TEST_F(WallpaperSessionTest, InvalidImageSettingsTakeSkippedItemsOut) {
  const QString a = picture("a.png"), c = picture("c.png");
  const QString missing = dir_ + "/missing.png", bad = broken("bad.png");
  add({a, missing, bad, c});
  engine_->currentWallpaper = a;
  Settings removing = session_->settings();
  removing.removeInvalidImages = true;
  removing.trashInvalidImages = true;
  session_->setSettings(removing);
  QSignalSpy listChanged(session_.get(), &WallpaperSession::listChanged);
  session_->automaticChange();
  EXPECT_EQ(engine_->currentWallpaper, c);
  EXPECT_EQ(engine_->paths(), (QStringList{a, c}));
  EXPECT_EQ(listChanged.count(), 1);
  EXPECT_FALSE(QFile::exists(bad));  // sent to the trash
}

TEST_F(WallpaperSessionTest, CommandsReportWhatTheyCameTo) {
  // An empty list.
  SessionResult r = session_->next();
  EXPECT_EQ(r.status, SessionResult::Status::Refused);
  EXPECT_EQ(r.message, "The wallpaper list is empty.");
  EXPECT_EQ(session_->random().reason, SessionResult::Reason::EmptyList);
  EXPECT_EQ(session_->previous().message, "Previous wallpaper not found in current list.");

  const QString a = picture("a.png"), missing = dir_ + "/missing.png";
  add({a, missing});
  engine_->currentWallpaper = a;
  QSignalSpy changed(session_.get(), &WallpaperSession::wallpaperChanged);
  r = session_->next();
  EXPECT_EQ(r.status, SessionResult::Status::Failed);
  EXPECT_EQ(r.reason, SessionResult::Reason::Apply);
  EXPECT_EQ(r.message, "Wallpaper does not exist: " + missing);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(notifier_.told.isEmpty());  // a person's command is answered, not notified

  // Busy: random, previous, clear and apply are refused; next goes through.
  session_->setBusy(true);
  for (const SessionResult& refused :
       {session_->random(), session_->clear(), session_->apply(0)})
    EXPECT_EQ(refused.reason, SessionResult::Reason::Busy);
  EXPECT_EQ(session_->random().message, "Scenerist is busy: close its open dialog and try again.");
  engine_->currentWallpaper = missing;
  EXPECT_TRUE(session_->next().ok());
  EXPECT_EQ(engine_->currentWallpaper, a);
  EXPECT_EQ(desktop_.sounds, QStringList{"chime.wav"});  // a person's change is loud
  EXPECT_TRUE(session_->isBusy());  // next leaves another command's flag alone
  session_->setBusy(false);

  engine_->previousWallpaper = dir_ + "/elsewhere.png";
  EXPECT_EQ(session_->previous().reason, SessionResult::Reason::PreviousNotFound);
  EXPECT_TRUE(session_->clear().ok());
  EXPECT_EQ(desktop_.cleared, 1);
  EXPECT_TRUE(engine_->currentWallpaper.isEmpty());
  EXPECT_FALSE(session_->isBusy());
}

// A change the desktop refused or did not keep fails as a command and is told once as an
// automatic change, whatever picture comes next; the command after a change does not run.
TEST_F(WallpaperSessionTest, ADesktopThatDidNotKeepTheChangeFailsIt) {
  const QString a = picture("a.png"), b = picture("b.png"), c = picture("c.png");
  add({a, b, c});
  QSignalSpy shown(session_.get(), &WallpaperSession::wallpaperShown);
  QSignalSpy told(session_.get(), &WallpaperSession::automaticChangeFailed);
  desktopSession_.changeFailure = "GNOME did not keep the wallpaper: picture-uri is \"x\".";

  const SessionResult next = session_->next();
  EXPECT_EQ(next.status, SessionResult::Status::Failed);
  EXPECT_EQ(next.reason, SessionResult::Reason::Desktop);
  EXPECT_EQ(next.message, desktopSession_.changeFailure);
  EXPECT_EQ(session_->clear().reason, SessionResult::Reason::Desktop);
  // Every tick a new picture, the same desktop: told once, and no item skipped for it.
  for (int tick = 0; tick < 3; ++tick) session_->automaticChange();
  EXPECT_EQ(desktop_.shown.size(), 4);
  EXPECT_EQ(told.count(), 1);
  EXPECT_EQ(shown.count(), 0);

  // Kept again: shown, and a later failure is news again.
  desktopSession_.changeFailure.clear();
  EXPECT_TRUE(session_->next().ok());
  EXPECT_EQ(shown.count(), 1);
  desktopSession_.changeFailure = "again";
  session_->automaticChange();
  EXPECT_EQ(told.count(), 2);
}

// The lock screen follows the setting; its failure is told once until it takes a picture.
TEST_F(WallpaperSessionTest, LockScreenFailureIsToldOnce) {
  add({picture("a.png"), picture("b.png")});
  QSignalSpy told(session_.get(), &WallpaperSession::lockScreenFailed);
  desktopSession_.lockFailure = "The lock screen did not keep the picture.";
  ASSERT_TRUE(session_->next().ok());
  EXPECT_EQ(told.count(), 0);  // off by default
  Settings on = settings_;
  on.lockScreenPicture = true;
  session_->setSettings(on);
  EXPECT_TRUE(desktopSession_.lockFollows);
  ASSERT_TRUE(session_->next().ok());  // the desktop's change stands
  session_->next();
  EXPECT_EQ(told.count(), 1);
  desktopSession_.lockFailure.clear();
  session_->next();
  desktopSession_.lockFailure = "again";
  session_->next();
  EXPECT_EQ(told.count(), 2);
  // Stored, and loaded into the desktop again.
  session_->saveSettings();
  desktopSession_.lockFollows = false;
  session_->loadSettings();
  EXPECT_TRUE(desktopSession_.lockFollows);
}

TEST_F(WallpaperSessionTest, SettingsChangesAreFollowedAtOnce) {
  QSignalSpy changed(session_.get(), &WallpaperSession::settingsChanged);
  auto* cycle = session_->findChild<QTimer*>("cycleTimer");
  ASSERT_NE(cycle, nullptr);
  Settings s = session_->settings();
  s.hideDesktopIcons = true;
  s.cycle = true;
  session_->setSettings(s);
  EXPECT_TRUE(desktopSession_.iconsHidden);
  EXPECT_TRUE(cycle->isActive());
  EXPECT_EQ(changed.count(), 1);
  s.cycleMins = 7;
  session_->setSettings(s);
  EXPECT_EQ(cycle->interval(), 7 * 60000);
  session_->setSettings(s);  // no change, no signal
  EXPECT_EQ(changed.count(), 2);
  s.cycle = false;
  session_->setSettings(s);
  EXPECT_FALSE(cycle->isActive());
  EXPECT_EQ(cycle->interval(), 7 * 60000);  // switched off, the period stays

  session_->setIconsHidden(false);
  EXPECT_FALSE(desktopSession_.iconsHidden);
  Settings stored;
  loadConfig(stored, *store_);
  EXPECT_FALSE(stored.hideDesktopIcons);
}

// Where the session bus names a notification server, the failure reaches it.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  QStringList received;
 public slots:
  uint Notify(const QString& app, uint, const QString&, const QString& summary,
              const QString& body, const QStringList&, const QVariantMap&, int) {
    received << app + u'|' + summary + u'|' + body;
    return 1;
  }
};

TEST(DesktopNotifierTest, SendsToTheSessionBusServer) {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "scenerist-session-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
  }
  desktop::test::SessionBus bus = desktop::test::startSessionBus();
  // The notifier's connection is the process's session bus: this test is its first user.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  QDBusConnection server =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address), "notification-server");
  ASSERT_TRUE(server.isConnected());
  NotificationServer service;
  ASSERT_TRUE(server.registerObject("/org/freedesktop/Notifications", &service,
                                    QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));

  DesktopNotifier notifier;
  notifier.notify("Scenerist", "Wallpaper does not exist: /x.png");
  QElapsedTimer clock;
  clock.start();
  while (service.received.isEmpty() && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(service.received,
            QStringList{"Scenerist|Scenerist|Wallpaper does not exist: /x.png"});
  QDBusConnection::disconnectFromBus("notification-server");
}

}  // namespace
}  // namespace scenerist

#include "WallpaperSessionTest.moc"
