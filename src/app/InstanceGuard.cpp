// The single-instance guard over a lock file and a local socket.
#include "app/InstanceGuard.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <memory>
#include <optional>

namespace scenerist {
namespace {

// Requests and replies travel as frames: a 32-bit big-endian length, then that many bytes of
// UTF-8. A request is one word; a reply is its status in decimal, a line feed and its text.
const QString kActivate = QStringLiteral("activate");
constexpr quint32 kMaxFrame = 1 << 20;

QByteArray frame(const QByteArray& payload) {
  QByteArray out(4, Qt::Uninitialized);
  qToBigEndian(static_cast<quint32>(payload.size()), out.data());
  return out + payload;
}

enum class Framing { Incomplete, Whole, Malformed };

// Takes the first whole frame off the front of buffer into *payload.
Framing takeFrame(QByteArray& buffer, QByteArray* payload) {
  if (buffer.size() < 4) return Framing::Incomplete;
  const quint32 size = qFromBigEndian<quint32>(buffer.constData());
  if (size > kMaxFrame) return Framing::Malformed;
  if (buffer.size() < 4 + static_cast<qsizetype>(size)) return Framing::Incomplete;
  *payload = buffer.mid(4, size);
  buffer.remove(0, 4 + size);
  return Framing::Whole;
}

// The answer of the instance listening at name. It answers from its event loop, so a busy one
// answers late, and a command waiting for a modal box later still; one that is ending drops
// the connection unanswered: nothing then.
std::optional<InstanceGuard::Reply> ask(const QString& name, const QString& request) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(1000)) return std::nullopt;
  socket.write(frame(request.toUtf8()));
  socket.waitForBytesWritten(1000);
  QByteArray buffer;
  QByteArray payload;
  Framing framing = Framing::Incomplete;
  for (;;) {
    const bool connected = socket.state() == QLocalSocket::ConnectedState;
    buffer += socket.readAll();
    framing = takeFrame(buffer, &payload);
    if (framing != Framing::Incomplete || !connected) break;
    socket.waitForReadyRead(1000);
  }
  if (framing != Framing::Whole) return std::nullopt;
  const qsizetype line = payload.indexOf('\n');
  bool ok = false;
  InstanceGuard::Reply reply;
  reply.status = payload.left(line).toInt(&ok);
  if (!ok || line < 0) return std::nullopt;
  reply.text = QString::fromUtf8(payload.mid(line + 1));
  return reply;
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
  Reply reply;
  if (!acquire(kActivate, &reply)) return false;
  const QString name = serverName(name_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(name);  // a socket file left by a crashed instance
  if (server_->listen(name)) {
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::onNewConnection);
  }
  return true;
}

bool InstanceGuard::start(const QString& request, Reply* reply) { return acquire(request, reply); }

bool InstanceGuard::acquire(const QString& request, Reply* reply) {
  const QString name = serverName(name_);
  // The lock decides who is first, so two programs starting at the same moment cannot both
  // take the socket; the kernel drops it with a crashed holder. The holder keeps it until its
  // state is saved, so a start that waits for it loads that state.
  lock_ = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);
  while (!lock_->tryLock(0) && lock_->error() == QLockFile::LockFailedError) {
    if (std::optional<Reply> answer = ask(name, request)) {
      *reply = std::move(*answer);
      lock_.reset();
      return false;
    }
    // Held but unanswered: the holder is saving on its way out, or has not begun to listen.
    QThread::msleep(50);
  }
  return true;
}

void InstanceGuard::waitForRelease() {
  QLockFile lock(serverName(name_) + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);
  if (lock.lock()) lock.unlock();
}

void InstanceGuard::stopListening() {
  // Deleting the server also closes the connections it accepted: their senders learn that
  // no one will answer.
  delete server_;
  server_ = nullptr;
}

void InstanceGuard::release() {
  stopListening();
  lock_.reset();
}

void InstanceGuard::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // One request per connection.
    struct Incoming {
      QByteArray buffer;
      bool taken = false;
    };
    auto incoming = std::make_shared<Incoming>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, incoming] {
      if (incoming->taken) return;
      incoming->buffer += socket->readAll();
      QByteArray payload;
      const Framing framing = takeFrame(incoming->buffer, &payload);
      if (framing == Framing::Incomplete) return;
      incoming->taken = true;
      if (framing == Framing::Malformed) {
        socket->disconnectFromServer();
        return;
      }
      Replier reply = [socket = QPointer<QLocalSocket>(socket)](const Reply& r) {
        if (!socket || socket->state() != QLocalSocket::ConnectedState) return;
        socket->write(frame(QByteArray::number(r.status) + '\n' + r.text.toUtf8()));
        socket->flush();
        socket->disconnectFromServer();
      };
      const QString request = QString::fromUtf8(payload);
      if (request == kActivate) {
        emit activateRequested();
        reply({});
      } else if (handler_) {
        handler_(request, std::move(reply));
      } else {
        reply({2, QStringLiteral("Unknown request \"%1\".").arg(request)});
      }
    });
  }
}

}  // namespace scenerist
