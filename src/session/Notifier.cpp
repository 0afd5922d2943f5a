// Notifications over the session bus.
#include "session/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace scenerist {

void DesktopNotifier::notify(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // app name, replaces id, icon, summary, body, actions, hints, timeout (-1: the server's).
  call << QStringLiteral("Scenerist") << uint(0) << QStringLiteral("scenerist") << summary << body
       << QStringList() << QVariantMap() << int(-1);
  // A tick of the cycle must not wait for a slow or missing server.
  bus.call(call, QDBus::NoBlock);
}

}  // namespace scenerist
