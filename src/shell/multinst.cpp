// The single-instance guard over a lock file and a local socket.
#include "shell/multinst.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace scenerist {
namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

}  // namespace

TInstanceGuard::TInstanceGuard(QString instanceName, QObject* parent)
    : QObject(parent), name_(std::move(instanceName)) {
  if (name_.isEmpty()) name_ = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

TInstanceGuard::~TInstanceGuard() = default;

QString TInstanceGuard::ServerName(const QString& instanceName) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/scenerist-%1-%2").arg(getuid()).arg(instanceName);
}

bool TInstanceGuard::Start() {
  const QString name = ServerName(name_);
  // The lock decides who is first, so two programs starting at the same moment cannot both
  // take the socket; the kernel drops it with a crashed holder.
  lock_ = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0) && lock_->error() == QLockFile::LockFailedError) {
    lock_.reset();
    // The first instance may still be starting up: give it a moment to listen.
    for (int attempt = 0; attempt < 20; ++attempt) {
      QLocalSocket socket;
      socket.connectToServer(name);
      if (socket.waitForConnected(250)) {
        socket.write(kActivate);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
        return false;
      }
      QThread::msleep(50);
    }
    return false;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(name);  // a socket file left by a crashed instance
  if (server_->listen(name)) {
    connect(server_, &QLocalServer::newConnection, this, &TInstanceGuard::OnNewConnection);
  }
  return true;
}

void TInstanceGuard::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->readAll().contains(kActivate.trimmed())) emit ActivateRequested();
    });
  }
}

}  // namespace scenerist
