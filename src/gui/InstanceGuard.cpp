// The single-instance guard over a lock file and a local socket.
#include "gui/InstanceGuard.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace scenerist {
namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// True when the instance listening at name took the request. It answers from its event loop,
// so a busy one answers late; one that is ending drops the connection unanswered.
bool askToComeForward(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(1000)) return false;
  socket.write(kActivate);
  socket.waitForBytesWritten(1000);
  QByteArray answer;
  for (;;) {
    answer += socket.readAll();
    if (answer.contains('\n') || socket.state() != QLocalSocket::ConnectedState) break;
    socket.waitForReadyRead(1000);
  }
  return answer.startsWith(kAnswer);
}

}  // namespace

InstanceGuard::InstanceGuard(QString instanceName, QObject* parent)
    : QObject(parent), name_(std::move(instanceName)) {
  if (name_.isEmpty()) name_ = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

InstanceGuard::~InstanceGuard() { release(); }

QString InstanceGuard::serverName(const QString& instanceName) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/scenerist-%1-%2").arg(getuid()).arg(instanceName);
}

bool InstanceGuard::start() {
  const QString name = serverName(name_);
  // The lock decides who is first, so two programs starting at the same moment cannot both
  // take the socket; the kernel drops it with a crashed holder. The holder keeps it until its
  // state is saved, so a start that waits for it loads that state.
  lock_ = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);
  while (!lock_->tryLock(0) && lock_->error() == QLockFile::LockFailedError) {
    if (askToComeForward(name)) {
      lock_.reset();
      return false;
    }
    // Held but unanswered: the holder is saving on its way out, or has not begun to listen.
    QThread::msleep(50);
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(name);  // a socket file left by a crashed instance
  if (server_->listen(name)) {
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::onNewConnection);
  }
  return true;
}

void InstanceGuard::stopListening() {
  // Deleting the server also closes the connections it accepted: their senders learn that
  // no one will answer.
  delete server_;
  server_ = nullptr;
}

void InstanceGuard::stopListeningOnClose(QObject* window) {
  closingWindow_ = window;
  window->installEventFilter(this);
}

bool InstanceGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == closingWindow_ && event->type() == QEvent::Close) stopListening();
  return false;
}

void InstanceGuard::release() {
  stopListening();
  lock_.reset();
}

void InstanceGuard::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->readAll().contains(kActivate.trimmed())) return;
      emit ActivateRequested();
      socket->write(kAnswer);
      socket->flush();
    });
  }
}

}  // namespace scenerist
