// XFCE through a real xfconfd and Plasma through a recording shell, both on a private bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QUrl>
#include <cstdlib>

#include "Servers.h"
#include "desktop/BackendRegistry.h"
#include "desktop/Commands.h"
#include "imaging/BmpWriter.h"
#include "support/TestEnv.h"

namespace scenerist::desktop {
namespace {

// Stands in for the Plasma shell: answers evaluateScript and keeps the scripts.
class RecordingShell : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("evaluateScript")) return false;
    {
      QMutexLocker lock(&mutex_);
      scripts_ << message.arguments().value(0).toString();
    }
    connection.send(message.createReply(QString()));
    return true;
  }
  QStringList Scripts() {
    QMutexLocker lock(&mutex_);
    return scripts_;
  }

 private:
  QMutex mutex_;
  QStringList scripts_;
};

class BusBackendsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = new test::SessionBus(test::StartSessionBus());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address.c_str(), 1);
    static int argc = 1;
    static char name[] = "desktop_bus_backends_test";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    delete bus_;
  }

  void SetUp() override {
    file_ = QString::fromStdString(scenerist::test::MakeTempDir()) + "/Scenerist Wallpaper.bmp";
    imaging::Bitmap b(6, 4);
    b.Fill(1, 2, 3, 255);
    imaging::WriteBmp32(b, file_.toStdString());
  }

  static QVariant Xfconf(const QString& property) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf",
                                                       "org.xfce.Xfconf", "GetProperty");
    call.setArguments({QStringLiteral("xfce4-desktop"), property});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  static void XfconfSet(const QString& property, const QVariant& value) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf",
                                                       "org.xfce.Xfconf", "SetProperty");
    call.setArguments(
        {QStringLiteral("xfce4-desktop"), property, QVariant::fromValue(QDBusVariant(value))});
    QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  }

  static test::SessionBus* bus_;
  static QCoreApplication* app_;
  QString file_;
};

test::SessionBus* BusBackendsTest::bus_ = nullptr;
QCoreApplication* BusBackendsTest::app_ = nullptr;

TEST_F(BusBackendsTest, XfceFreshInstallGetsThePrimaryMonitorsWorkspace) {
  auto xfce = MakeBackend(BackendKind::Xfce, {});
  ASSERT_TRUE(xfce->Available());
  WallpaperRequest request{file_, 4, 0, 0, 0x00FF8000, 16, 12, "VGA-1"};
  ASSERT_TRUE(xfce->ShowWallpaper(request));
  const QString base = "/backdrop/screen0/monitorVGA-1/workspace0/";
  const QString shown = QFileInfo(file_).absolutePath() + "/Shown/Scenerist Wallpaper 1.bmp";
  EXPECT_EQ(Xfconf(base + "last-image").toString(), shown);
  EXPECT_EQ(Xfconf(base + "image-style").toInt(), 4);  // scaled
  EXPECT_EQ(Xfconf(base + "color-style").toInt(), 0);  // solid
  const QDBusArgument rgba = Xfconf(base + "rgba1").value<QDBusArgument>();
  QList<double> parts;
  rgba.beginArray();
  while (!rgba.atEnd()) {
    QDBusVariant v;
    rgba >> v;
    parts << v.variant().toDouble();
  }
  rgba.endArray();
  EXPECT_EQ(parts, (QList<double>{0.0, 128 / 255.0, 1.0, 1.0}));

  ASSERT_TRUE(xfce->ClearWallpaper(0));
  EXPECT_EQ(Xfconf(base + "image-style").toInt(), 0);
}

TEST_F(BusBackendsTest, XfceUpdatesEveryExistingWorkspace) {
  const QStringList bases = {"/backdrop/screen0/monitoreDP-1/workspace0/",
                             "/backdrop/screen0/monitoreDP-1/workspace1/",
                             "/backdrop/screen0/monitorHDMI-2/workspace0/"};
  for (const QString& base : bases) XfconfSet(base + "last-image", QStringLiteral("/old.png"));
  auto xfce = MakeBackend(BackendKind::Xfce, {});
  ASSERT_TRUE(xfce->ShowWallpaper({file_, 0, 0, 0, 0, 16, 12, "eDP-1"}));
  for (const QString& base : bases) {
    EXPECT_EQ(Xfconf(base + "last-image").toString(),
              QFileInfo(file_).absolutePath() + "/Shown/Scenerist Wallpaper 1.bmp")
        << base.toStdString();
    EXPECT_EQ(Xfconf(base + "image-style").toInt(), 2);  // tiled
  }
}

TEST_F(BusBackendsTest, XfceIconsComeBackAsTheUserHadThem) {
  XfconfSet("/desktop-icons/style", 1);  // minimised windows as icons
  auto xfce = MakeBackend(BackendKind::Xfce, {});
  ASSERT_TRUE(xfce->HasIconSwitch());
  ASSERT_TRUE(xfce->HideIcons());
  EXPECT_EQ(Xfconf("/desktop-icons/style").toInt(), 0);
  ASSERT_TRUE(MakeBackend(BackendKind::Xfce, {})->ShowIcons());
  EXPECT_EQ(Xfconf("/desktop-icons/style").toInt(), 1);
}

TEST_F(BusBackendsTest, PlasmaGetsOneScriptPerChange) {
  auto plasma = MakeBackend(BackendKind::Plasma, {});
  EXPECT_FALSE(plasma->Available());

  RecordingShell shell;
  QThread thread;
  shell.moveToThread(&thread);
  thread.start();
  QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus_->address),
                                                          QStringLiteral("fake-plasma"));
  ASSERT_TRUE(service.registerVirtualObject("/PlasmaShell", &shell));
  ASSERT_TRUE(service.registerService("org.kde.plasmashell"));

  ASSERT_TRUE(plasma->Available());
  ASSERT_TRUE(plasma->ShowWallpaper({file_, 2, 0, 0, 0x00FF8000, 16, 12, {}}));
  ASSERT_TRUE(plasma->ShowWallpaper({file_, 0, 0, 0, 0x00FF8000, 16, 12, {}}));
  ASSERT_TRUE(plasma->ClearWallpaper(0x000000FF));
  const QStringList scripts = shell.Scripts();
  ASSERT_EQ(scripts.size(), 3);
  const QString dir = QFileInfo(file_).absolutePath();
  EXPECT_EQ(
      scripts[0],
      PlasmaImageScript(QUrl::fromLocalFile(dir + "/Shown/Scenerist Wallpaper 1.bmp").toString(), 0,
                        "#0080ff"));
  EXPECT_TRUE(scripts[1].contains("Scenerist Wallpaper 2.bmp"));
  EXPECT_TRUE(scripts[1].contains("\"FillMode\", 3"));
  EXPECT_EQ(scripts[2], PlasmaColorScript("#ff0000"));

  service.unregisterService("org.kde.plasmashell");
  service.unregisterObject("/PlasmaShell");
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-plasma"));
  thread.quit();
  thread.wait();
}

}  // namespace
}  // namespace scenerist::desktop
