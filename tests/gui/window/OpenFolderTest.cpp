// Open Containing Folder: through a stand-in desktop file manager on a private session bus,
// and through xdg-open (a stand-in script on PATH) where the file manager is missing or fails.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QUrl>
#include <cstdlib>

#include "GuiFixture.h"
#include "TriggerAction.h"
#include "desktop/Servers.h"

namespace scenerist::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

// org.freedesktop.FileManager1 that records its calls and answers them, or fails them. QtDBus
// may call it on a thread of its own.
class StandInFileManager : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QMutexLocker lock(&mutex_);
    calls_ << message.interface() + u'.' + message.member();
    arguments_ = message.arguments();
    connection.send(fails_ ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                     QStringLiteral("cannot show that"))
                           : message.createReply());
    return true;
  }
  void setFails(bool fails) {
    QMutexLocker lock(&mutex_);
    fails_ = fails;
  }
  QStringList calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
  }
  QVariantList arguments() const {
    QMutexLocker lock(&mutex_);
    return arguments_;
  }
  void forget() {
    QMutexLocker lock(&mutex_);
    calls_.clear();
    arguments_.clear();
  }

 private:
  mutable QMutex mutex_;
  QStringList calls_;
  QVariantList arguments_;
  bool fails_ = false;
};

class OpenFolderTest : public GuiFixture {
 protected:
  // Qt picks its session bus once per process: it must exist before the first use. The bus
  // starts no services of its own: the file managers installed here stay out of the test.
  static void SetUpTestSuite() {
    const std::string config = makeTempDir("bus") + "/session.conf";
    QFile file(QString::fromStdString(config));
    if (file.open(QIODevice::WriteOnly))
      file.write(
          "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    file.close();
    bus_ = new desktop::test::SessionBus;
    bus_->process = desktop::test::ChildProcess::start(
        {"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
         "--print-address={fd}"},
        &bus_->address);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }

  void SetUp() override {
    GuiFixture::SetUp();
    // xdg-open writes the folder it was given where the test reads it.
    const QString bin = QString::fromStdString(makeTempDir("bin"));
    opened_ = bin + QStringLiteral("/opened");
    QFile script(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1'\n").arg(opened_).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toUtf8().constData(), 1);
  }

  // What xdg-open was given; empty when it was not started.
  QString openedFolder() {
    QFile file(opened_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
  }

  static desktop::test::SessionBus* bus_;
  QString opened_;
};

desktop::test::SessionBus* OpenFolderTest::bus_ = nullptr;

TEST_F(OpenFolderTest, TheFileManagerShowsTheFileAndXdgOpenItsFolderWhereItCannot) {
  ASSERT_FALSE(bus_->address.empty()) << "dbus-daemon did not start";
  const QString file = makeImage("Lake at dawn.png", 8, 8);
  addItems({makeImage("other.png", 8, 8), file});
  MainWindow& form = mainWindow();
  form.clearSelection();
  form.selectRow(1);
  ASSERT_EQ(child<QMenu>(form, "listMenu")->actions().count(child<QAction>(form, "actionOpenFolder")), 1);

  QDBusConnection fileManagerBus =
      QDBusConnection::connectToBus(QString::fromStdString(bus_->address), "file-manager");
  ASSERT_TRUE(fileManagerBus.isConnected());
  StandInFileManager fileManager;
  ASSERT_TRUE(fileManagerBus.registerVirtualObject(kPath, &fileManager));

  const struct {
    const char* name;
    bool present;
    bool fails;
  } cases[] = {
      {"the file manager shows it", true, false},
      {"the file manager fails", true, true},
      {"no file manager", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(opened_);
    fileManager.forget();
    fileManager.setFails(c.fails);
    if (c.present) {
      ASSERT_TRUE(fileManagerBus.registerService(kService));
    } else {
      fileManagerBus.unregisterService(kService);
    }
    triggerAction(form, "actionOpenFolder");
    const bool toFolder = !c.present || c.fails;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return toFolder ? !openedFolder().isEmpty() : !fileManager.calls().isEmpty(); },
        10000));
    if (c.present) {
      EXPECT_EQ(fileManager.calls(), QStringList{kService + ".ShowItems"});
      EXPECT_EQ(fileManager.arguments(),
                (QVariantList{QStringList{QUrl::fromLocalFile(file).toString()}, QString()}));
    }
    if (toFolder) {
      EXPECT_EQ(openedFolder(), QFileInfo(file).absolutePath());
    } else {
      // The answer came: no folder window beside the file manager's.
      QTest::qWait(100);
      EXPECT_TRUE(openedFolder().isEmpty());
    }
  }
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_TRUE(errors_.isEmpty());
  fileManagerBus.unregisterObject(kPath);
  QDBusConnection::disconnectFromBus("file-manager");
}

}  // namespace
}  // namespace scenerist::test
