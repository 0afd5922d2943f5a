// A stand-in screen-saver service on the session bus: answers GetActive with a fixed value,
// or never answers ("hang"). Usage: FakeScreenSaver SERVICE PATH true|false|hang
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdio>

namespace {

class Saver : public QDBusVirtualObject {
 public:
  explicit Saver(QString mode) : mode_(std::move(mode)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("GetActive")) return false;
    if (mode_ == QLatin1String("hang")) return true;  // keep the caller waiting
    connection.send(message.createReply(QVariant(mode_ == QLatin1String("true"))));
    return true;
  }

 private:
  QString mode_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  QDBusConnection bus = QDBusConnection::sessionBus();
  Saver saver(QString::fromLocal8Bit(argv[3]));
  if (!bus.registerVirtualObject(QString::fromLocal8Bit(argv[2]), &saver) ||
      !bus.registerService(QString::fromLocal8Bit(argv[1])))
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
