// The session's screen-saver services over D-Bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <mutex>

#include "system/ScreenSaver_p.h"

namespace scenerist::screensaver {
namespace {

const QString kConnectionName = QStringLiteral("scenerist-screensaver");

struct Service {
  const char* name;
  const char* path;
};
constexpr Service kServices[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
};

// A private connection per address, kept between ticks and made again when the address
// changes or the bus went away.
std::optional<QDBusConnection> connect(const QString& address) {
  static QString connected;
  if (connected != address || !QDBusConnection(kConnectionName).isConnected()) {
    if (!connected.isEmpty()) QDBusConnection::disconnectFromBus(kConnectionName);
    connected.clear();
    QDBusConnection bus = QDBusConnection::connectToBus(address, kConnectionName);
    if (!bus.isConnected()) {
      QDBusConnection::disconnectFromBus(kConnectionName);
      return std::nullopt;
    }
    connected = address;
  }
  return QDBusConnection(kConnectionName);
}

}  // namespace

QString sessionBusAddress() {
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!address.isEmpty()) return address;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) return {};
  const QString socket = runtime + QStringLiteral("/bus");
  return QFileInfo(socket).exists() ? QStringLiteral("unix:path=") + socket : QString();
}

std::optional<bool> dBusScreenSaverActive(const QString& address, int timeoutMs) {
  if (address.isEmpty()) return std::nullopt;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const std::optional<QDBusConnection> bus = connect(address);
  if (!bus) return std::nullopt;
  // Both services are asked at once, so the wait is one timeout at most. A service that is
  // not running is never started for this question.
  QList<QDBusPendingCall> calls;
  for (const Service& s : kServices) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(s.name), QLatin1String(s.path),
                                       QLatin1String(s.name), QStringLiteral("GetActive"));
    call.setAutoStartService(false);
    calls.append(bus->asyncCall(call, timeoutMs));
  }
  bool active = false;
  for (QDBusPendingCall& c : calls) {
    c.waitForFinished();
    const QDBusMessage reply = c.reply();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().constFirst().toBool())
      active = true;
  }
  return active;
}

}  // namespace scenerist::screensaver
