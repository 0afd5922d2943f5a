// XFCE through a real xfconfd and Plasma through a recording shell, both on a private bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QUrl>
#include <cstdlib>

#include "Servers.h"
#include "desktop/BackendCommands.h"
#include "desktop/BackendRegistry.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageReader.h"
#include "support/TestEnv.h"

namespace scenerist::desktop {
namespace {

using enum WallpaperStyle;

// Stands in for the Plasma shell: answers evaluateScript and keeps the scripts; a script that
// reads the configuration gets what it would print.
class RecordingShell : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Runs on the thread the shell was moved to, while the test calls scripts() and setPrinted() on
  // its own, so the shared fields need the mutex. False tells Qt that the message was not handled.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("evaluateScript")) return false;
    QString printed;
    {
      // The script is stored before the reply goes out, so a caller that waited for the reply
      // finds it in scripts().
      QMutexLocker lock(&mutex_);
      scripts_ << message.arguments().value(0).toString();
      if (scripts_.last().contains(QLatin1String("readConfig"))) printed = printed_;
    }
    connection.send(message.createReply(printed));
    return true;
  }
  void setPrinted(const QString& printed) {
    QMutexLocker lock(&mutex_);
    printed_ = printed;
  }
  QStringList scripts() {
    QMutexLocker lock(&mutex_);
    return scripts_;
  }

 private:
  QMutex mutex_;
  QStringList scripts_;
  QString printed_;
};

class BusBackendsTest : public testing::Test {
 protected:
  // The order matters: the address must be in the environment before anything first uses
  // QDBusConnection::sessionBus(), which connects once and keeps that connection. argc and argv
  // are static because QCoreApplication refers to them as long as it lives.
  static void SetUpTestSuite() {
    bus_ = new test::SessionBus(test::startSessionBus());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address.c_str(), 1);
    static int argc = 1;
    static char name[] = "desktop_bus_backends_test";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  // The reverse of the setup: the application goes while the bus is still running.
  static void TearDownTestSuite() {
    delete app_;
    delete bus_;
  }

  // Each test gets a new folder, so the numbers of its shown pictures start at 1 again. The
  // picture is 6 by 4, smaller than the 16 by 12 screens used below, so an unscaled placement
  // leaves background around it.
  void SetUp() override {
    file_ = QString::fromStdString(scenerist::test::makeTempDir()) + "/Scenerist Wallpaper.bmp";
    imaging::Bitmap b(6, 4);
    b.fillShape(1, 2, 3, 255);
    imaging::writeBmp32(b, file_.toStdString());
  }

  // The value arrives wrapped in a D-Bus variant and is unwrapped here. An error reply gives an
  // invalid QVariant, which reads as an empty string or 0.
  static QVariant xfconf(const QString& property) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf",
                                                       "org.xfce.Xfconf", "GetProperty");
    call.setArguments({QStringLiteral("xfce4-desktop"), property});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  // SetProperty takes a variant, so the value is wrapped; passed bare, it would go out with its
  // own type and not match the signature. The call waits for its reply, so the value is in place
  // for what follows.
  static void xfconfSet(const QString& property, const QVariant& value) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf",
                                                       "org.xfce.Xfconf", "SetProperty");
    call.setArguments(
        {QStringLiteral("xfce4-desktop"), property, QVariant::fromValue(QDBusVariant(value))});
    QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  }

  // The corner pixel of a composed picture, as 0x00BBGGRR.
  static uint32_t cornerOf(const QString& path) {
    const imaging::Bitmap b = imaging::readImage(path.toStdString());
    // No colour equals this value, since the top byte of a real one is 0; an unreadable picture
    // therefore fails the comparison.
    if (b.empty()) return 0xFFFFFFFF;
    const uint8_t* p = b.row(b.height() - 1) + (b.width() - 1) * 4;
    // The bytes lie in the order blue, green, red: 30 20 10 in hex gives 0x10 | 0x20 << 8 | 0x30
    // << 16, which is 0x00302010.
    return p[2] | p[1] << 8 | p[0] << 16;
  }
  // The path of the nth picture shown from file_. Clearing uses up no number, as the Plasma test
  // shows.
  QString Shown(int n) const {
    return QFileInfo(file_).absolutePath() +
           QStringLiteral("/Shown/Scenerist Wallpaper %1.bmp").arg(n);
  }

  static test::SessionBus* bus_;
  static QCoreApplication* app_;
  QString file_;
};

test::SessionBus* BusBackendsTest::bus_ = nullptr;
QCoreApplication* BusBackendsTest::app_ = nullptr;

// Needs a store without any workspace. The suite shares one bus, so this test has to run before
// those that add workspaces.
TEST_F(BusBackendsTest, XfceFreshInstallGetsThePrimaryMonitorsWorkspace) {
  auto xfce = makeBackend(BackendKind::Xfce, {});
  ASSERT_TRUE(xfce->available());
  WallpaperRequest request{file_, AutoFit, 0, 0, 0x00FF8000, 16, 12, "VGA-1"};
  ASSERT_TRUE(xfce->showWallpaper(request));
  const QString base = "/backdrop/screen0/monitorVGA-1/workspace0/";
  const QString shown = QFileInfo(file_).absolutePath() + "/Shown/Scenerist Wallpaper 1.bmp";
  EXPECT_EQ(xfconf(base + "last-image").toString(), shown);
  EXPECT_EQ(xfconf(base + "image-style").toInt(), 4);  // scaled
  EXPECT_EQ(xfconf(base + "color-style").toInt(), 0);  // solid
  // An array of variants arrives undecoded and has to be taken apart one element at a time.
  const QDBusArgument rgba = xfconf(base + "rgba1").value<QDBusArgument>();
  QList<double> parts;
  rgba.beginArray();
  while (!rgba.atEnd()) {
    QDBusVariant v;
    rgba >> v;
    parts << v.variant().toDouble();
  }
  rgba.endArray();
  // 0x00FF8000 holds blue FF, green 80 and red 00. In the order red, green, blue, alpha that is 0,
  // 128/255, 1 and 1.
  EXPECT_EQ(parts, (QList<double>{0.0, 128 / 255.0, 1.0, 1.0}));

  ASSERT_TRUE(xfce->clearWallpaper(0));
  // Style 0 shows no picture, which leaves the plain colour.
  EXPECT_EQ(xfconf(base + "image-style").toInt(), 0);
}

TEST_F(BusBackendsTest, XfceUpdatesEveryExistingWorkspace) {
  const QStringList bases = {"/backdrop/screen0/monitoreDP-1/workspace0/",
                             "/backdrop/screen0/monitoreDP-1/workspace1/",
                             "/backdrop/screen0/monitorHDMI-2/workspace0/"};
  // Writing last-image is what makes these workspaces exist for the backend. The request below
  // names only eDP-1, yet the workspace of HDMI-2 must change as well.
  for (const QString& base : bases) xfconfSet(base + "last-image", QStringLiteral("/old.png"));
  auto xfce = makeBackend(BackendKind::Xfce, {});
  ASSERT_TRUE(xfce->showWallpaper({file_, Tile, 0, 0, 0, 16, 12, "eDP-1"}));
  for (const QString& base : bases) {
    EXPECT_EQ(xfconf(base + "last-image").toString(),
              QFileInfo(file_).absolutePath() + "/Shown/Scenerist Wallpaper 1.bmp")
        << base.toStdString();
    EXPECT_EQ(xfconf(base + "image-style").toInt(), 2);  // tiled
  }
}

// A picture per monitor goes to each monitor's own keys, on every workspace; a monitor the
// desktop has not seen yet gets the workspaces the others have.
TEST_F(BusBackendsTest, XfceGivesEachMonitorItsOwnPicture) {
  // Only DP-5 gets workspaces here, two of them; DP-6 has none, and the checks below expect both
  // on it too.
  for (const char* base :
       {"/backdrop/screen0/monitorDP-5/workspace0/", "/backdrop/screen0/monitorDP-5/workspace1/"})
    xfconfSet(QString(base) + "last-image", QStringLiteral("/old.png"));
  const QString second = QFileInfo(file_).absolutePath() + "/Scenerist Wallpaper 2.bmp";
  ASSERT_TRUE(QFile::copy(file_, second));
  auto xfce = makeBackend(BackendKind::Xfce, {});
  // The second monitor starts at x 16, where the first one ends, and stands upright at 12 by 16.
  ASSERT_TRUE(xfce->showMonitorWallpapers({{0, 0, 16, 12, "DP-5", file_, Tile, 0, 0, nullptr},
                                           {16, 0, 12, 16, "DP-6", second, Fit, 0, 0, nullptr}},
                                          std::nullopt));
  for (const char* workspace : {"workspace0/", "workspace1/"}) {
    const QString five = QStringLiteral("/backdrop/screen0/monitorDP-5/") + workspace;
    const QString six = QStringLiteral("/backdrop/screen0/monitorDP-6/") + workspace;
    EXPECT_TRUE(xfconf(five + "last-image").toString().contains("/Shown/Scenerist Wallpaper "));
    EXPECT_EQ(xfconf(five + "image-style").toInt(), 2);  // tiled
    // The space after the 2 matters: it marks a copy of the second file, whereas the second copy
    // of the first file would be "Scenerist Wallpaper 2.bmp".
    EXPECT_TRUE(xfconf(six + "last-image").toString().contains("/Shown/Scenerist Wallpaper 2 "));
    // Fit fills the screen without keeping the proportions, unlike AutoFit, which gave 4 in the
    // first test.
    EXPECT_EQ(xfconf(six + "image-style").toInt(), 3);  // stretched
  }
  // One picture over all: the desktop's own spanning on every monitor.
  WallpaperRequest spanned{file_, Fit, 0, 0, std::nullopt, 28, 16, "DP-5"};
  // The 28 by 16 of this request is the area around both monitors: 16 + 12 wide and as high as the
  // taller one.
  spanned.spanned = true;
  ASSERT_TRUE(xfce->showWallpaper(spanned));
  for (const char* base :
       {"/backdrop/screen0/monitorDP-5/workspace1/", "/backdrop/screen0/monitorDP-6/workspace0/"})
    EXPECT_EQ(xfconf(QString(base) + "image-style").toInt(), 6) << base;  // spanning screens
}

// No colour of ours: the workspace keeps its own, and a composed picture is framed with it.
TEST_F(BusBackendsTest, XfceWithoutAColourKeepsItsOwn) {
  const QString base = "/backdrop/screen0/monitorDP-9/workspace0/";
  const QVariantList own{0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 1.0};
  xfconfSet(base + "rgba1", own);
  // Set to something other than solid, so that a backend which resets the style without being
  // given a colour is noticed.
  xfconfSet(base + "color-style", 1);  // a gradient
  const auto rgba = [&] {
    const QDBusArgument array = xfconf(base + "rgba1").value<QDBusArgument>();
    QVariantList parts;
    array.beginArray();
    while (!array.atEnd()) {
      QDBusVariant v;
      array >> v;
      parts << v.variant().toDouble();
    }
    array.endArray();
    return parts;
  };
  // Makes sure the colour arrived as written before the backend is judged by it.
  ASSERT_EQ(rgba(), own);
  auto xfce = makeBackend(BackendKind::Xfce, {});
  // Red 10, green 20 and blue 30 in hex, with red in the lowest byte, make 0x00302010.
  EXPECT_EQ(xfce->ownColor(), 0x00302010u);

  // At offset 2,1 the picture covers columns 2 to 7 and rows 1 to 4 of the 16 by 12 screen, so the
  // far corner read below is background.
  ASSERT_TRUE(xfce->showWallpaper({file_, Position, 2, 1, std::nullopt, 16, 12, "DP-9"}));
  EXPECT_EQ(xfconf(base + "last-image").toString(), Shown(1));
  EXPECT_EQ(cornerOf(Shown(1)), 0x00302010u);
  EXPECT_EQ(rgba(), own);
  EXPECT_EQ(xfconf(base + "color-style").toInt(), 1);
  ASSERT_TRUE(xfce->clearWallpaper(std::nullopt));
  EXPECT_EQ(xfconf(base + "image-style").toInt(), 0);
  EXPECT_EQ(rgba(), own);

  // A colour of ours is sent as before.
  ASSERT_TRUE(xfce->clearWallpaper(0x000000FF));
  // 0x000000FF is pure red, and a given colour also turns the gradient back into a solid one.
  EXPECT_EQ(rgba(), (QVariantList{1.0, 0.0, 0.0, 1.0}));
  EXPECT_EQ(xfconf(base + "color-style").toInt(), 0);
}

TEST_F(BusBackendsTest, XfceIconsComeBackAsTheUserHadThem) {
  xfconfSet("/desktop-icons/style", 1);  // minimised windows as icons
  auto xfce = makeBackend(BackendKind::Xfce, {});
  ASSERT_TRUE(xfce->hasIconSwitch());
  ASSERT_TRUE(xfce->hideIcons());
  EXPECT_EQ(xfconf("/desktop-icons/style").toInt(), 0);
  // A second backend object brings the icons back, so the earlier style 1 cannot come from a field
  // of the object that hid them.
  ASSERT_TRUE(makeBackend(BackendKind::Xfce, {})->showIcons());
  EXPECT_EQ(xfconf("/desktop-icons/style").toInt(), 1);
}

// What xfconf holds after our change: ours, or what a second program wrote between our change
// and the read-back.
TEST_F(BusBackendsTest, XfceReadBackFindsAnotherProgramsPicture) {
  if (access("/usr/bin/xfconf-query", X_OK) != 0) GTEST_SKIP() << "xfconf-query is not installed";
  auto xfce = makeBackend(BackendKind::Xfce, {});
  ASSERT_TRUE(xfce->showWallpaper({file_, Center, 0, 0, 0, 16, 12, "DP-7"}));
  // The shown copies lie below this folder, which is how replacedBy() can tell them from
  // /elsewhere/x.png.
  const QString folder = QFileInfo(file_).absolutePath() + '/';
  EXPECT_EQ(xfce->checkLastChange(), QString());
  EXPECT_EQ(xfce->replacedBy(folder), QString());
  std::string property;
  // Keeps the last picture property listed. Whichever it is will do, since a change is written to
  // every existing workspace.
  for (const QString& line : QString::fromStdString(test::runAndRead({"/usr/bin/xfconf-query", "-c",
                                                                      "xfce4-desktop", "-l"}))
                                 .split('\n'))
    if (line.endsWith("/last-image")) property = line.toStdString();
  ASSERT_FALSE(property.empty());
  // Plays the other program: the value changes without the backend taking part.
  test::runAndRead(
      {"/usr/bin/xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", "/elsewhere/x.png"});
  const QString failure = xfce->checkLastChange();
  EXPECT_TRUE(failure.contains("is \"/elsewhere/x.png\"")) << failure.toStdString();
  EXPECT_EQ(xfce->replacedBy(folder), "XFCE shows /elsewhere/x.png");
  // Cleared by us, no picture shows: nothing is another program's.
  ASSERT_TRUE(xfce->clearWallpaper(std::nullopt));
  EXPECT_EQ(xfce->checkLastChange(), QString());
  EXPECT_EQ(xfce->replacedBy(folder), QString());
}

TEST_F(BusBackendsTest, PlasmaGetsOneScriptPerChange) {
  auto plasma = makeBackend(BackendKind::Plasma, {});
  // Nothing owns the shell's name on the bus yet; after registerService() below the same object
  // must report true.
  EXPECT_FALSE(plasma->available());

  RecordingShell shell;
  QThread thread;
  // The test's thread runs no event loop, so a shell living on it could not answer a call; on a
  // thread of its own it can while the test waits.
  shell.moveToThread(&thread);
  thread.start();
  // A connection of its own makes the shell a separate client of the bus, as a real one would be.
  QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus_->address),
                                                          QStringLiteral("fake-plasma"));
  // The object is registered before the name, so whoever sees the name can already reach it.
  ASSERT_TRUE(service.registerVirtualObject("/PlasmaShell", &shell));
  ASSERT_TRUE(service.registerService("org.kde.plasmashell"));

  ASSERT_TRUE(plasma->available());
  ASSERT_TRUE(plasma->showWallpaper({file_, Fit, 0, 0, 0x00FF8000, 16, 12, {}}));
  ASSERT_TRUE(plasma->showWallpaper({file_, Tile, 0, 0, 0x00FF8000, 16, 12, {}}));
  ASSERT_TRUE(plasma->clearWallpaper(0x000000FF));
  const QStringList scripts = shell.scripts();
  ASSERT_EQ(scripts.size(), 3);
  const QString dir = QFileInfo(file_).absolutePath();
  // Fit becomes fill mode 0, and 0x00FF8000 is written as #0080ff because its lowest byte is red.
  EXPECT_EQ(
      scripts[0],
      plasmaImageScript(QUrl::fromLocalFile(dir + "/Shown/Scenerist Wallpaper 1.bmp").toString(), 0,
                        "#0080ff"));
  EXPECT_TRUE(scripts[1].contains("Scenerist Wallpaper 2.bmp"));
  EXPECT_TRUE(scripts[1].contains("\"FillMode\", 3"));
  EXPECT_EQ(scripts[2], plasmaColorScript("#ff0000"));

  // No colour of ours: none is written, and a composed picture takes the desktop's own.
  shell.setPrinted("#102030\n");
  // The shell prints #102030 with red first, so the value comes back as 0x00302010; the line end
  // after it must not matter.
  EXPECT_EQ(plasma->ownColor(), 0x00302010u);
  ASSERT_TRUE(plasma->showWallpaper({file_, Position, 2, 1, std::nullopt, 16, 12, {}}));
  ASSERT_TRUE(plasma->showWallpaper({file_, Center, 0, 0, std::nullopt, 16, 12, {}}));
  ASSERT_TRUE(plasma->clearWallpaper(std::nullopt));
  const QStringList later = shell.scripts().mid(3);
  // The colour is read by the question above and for the composed picture only.
  ASSERT_EQ(later.size(), 5);
  // The first read is the ownColor() call, the second comes before the Position picture is
  // composed. Center needs no composing, so no read stands between later[2] and later[3].
  EXPECT_EQ(later[0], plasmaReadColorScript());
  EXPECT_EQ(later[1], plasmaReadColorScript());
  // The offset is already drawn into the file, so a Position picture goes out like a centred one,
  // with mode 6.
  EXPECT_EQ(later[2], plasmaImageScript(QUrl::fromLocalFile(Shown(3)).toString(), 6, {}));
  EXPECT_EQ(cornerOf(Shown(3)), 0x00302010u);
  EXPECT_EQ(later[3], plasmaImageScript(QUrl::fromLocalFile(Shown(4)).toString(), 6, {}));
  EXPECT_EQ(later[4], plasmaColorScript({}));
  for (const QString& script : later)
    EXPECT_FALSE(script.contains("writeConfig(\"Color\"")) << script.toStdString();

  // The read-back: the shell prints each desktop's plugin and image.
  ASSERT_TRUE(plasma->showWallpaper({file_, Fit, 0, 0, 0, 16, 12, {}}));
  // Four pictures were shown before this one; the two clears between them took no number.
  const QString ours = QUrl::fromLocalFile(Shown(5)).toString();
  const QString theirs = QUrl::fromLocalFile("/elsewhere/x.png").toString();
  // kept and replaced are not opposites: when the plugin is a plain colour our picture is gone,
  // yet no other picture has taken its place. One desktop with a foreign picture is enough for a
  // replacement.
  const struct {
    QString printed;
    bool kept;
    bool replaced;
  } cases[] = {
      {"org.kde.image\t" + ours + "\norg.kde.image\t" + ours, true, false},
      {"org.kde.image\t" + ours + "\norg.kde.image\t" + theirs, false, true},
      {"org.kde.color\t" + ours, false, false},
      {"", true, false},  // a shell that prints nothing cannot tell
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed.toStdString());
    shell.setPrinted(c.printed);
    EXPECT_EQ(plasma->checkLastChange().isEmpty(), c.kept);
    EXPECT_EQ(plasma->replacedBy(QFileInfo(file_).absolutePath() + '/').isEmpty(), !c.replaced);
  }
  // Shows that the checks above asked the shell with this script.
  EXPECT_EQ(shell.scripts().last(), plasmaReadImagesScript());

  // The name goes first, so no new caller finds the shell while its object is being taken down.
  service.unregisterService("org.kde.plasmashell");
  service.unregisterObject("/PlasmaShell");
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-plasma"));
  // The thread must have ended before its QThread is destroyed, or Qt aborts the program.
  thread.quit();
  thread.wait();
}

}  // namespace
}  // namespace scenerist::desktop
