// The file manager over the session bus, and xdg-open where none answers there.
#include "desktop/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace scenerist::desktop {

namespace {

ShownBy openFolder(const QString& file) {
  const QString folder = QFileInfo(file).absolutePath();
  return QProcess::startDetached(QStringLiteral("xdg-open"), {folder}) ? ShownBy::OpenFolder
                                                                       : ShownBy::Nothing;
}

}  // namespace

void showInFileManager(const QString& file, QObject* context, std::function<void(ShownBy)> done) {
  auto finish = [file, done = std::move(done)](bool taken) {
    const ShownBy by = taken ? ShownBy::FileManager : openFolder(file);
    if (done) done(by);
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    finish(false);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString()}
       << QString();
  // A file manager started on demand may take a while; one that never answers is not waited
  // for all day.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 15000), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [watcher, finish = std::move(finish)] {
                     watcher->deleteLater();
                     finish(!watcher->isError());
                   });
}

}  // namespace scenerist::desktop
