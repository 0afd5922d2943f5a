// sway and compositors speaking its IPC: one RUN_COMMAND message on $SWAYSOCK.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "desktop/BackendCommands.h"
#include "desktop/Backends_p.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {
namespace {

class SwayBackend : public DesktopBackend {
 public:
  explicit SwayBackend(QString socket) : socket_(std::move(socket)) {}
  QString name() const override { return kindName(BackendKind::Sway); }
  bool available() override { return !socket_.isEmpty() && QFile::exists(socket_); }

  bool showWallpaper(const WallpaperRequest& request) override {
    const auto prepared = prepareForDesktop(request, false);
    if (!prepared) return false;
    // Without a colour of ours the fallback colour is left to sway.
    last_ = swayBackgroundCommand(prepared->path, prepared->mode,
                                  request.color ? hexColor(*request.color) : QString());
    if (last_.isEmpty()) return false;
    lastFile_ = prepared->path;
    lastMode_ = prepared->mode;
    outputs_ = {QStringLiteral("*")};
    return run(last_);
  }
  // One output per picture, all in one message.
  bool showMonitorWallpapers(const std::vector<MonitorRequest>& pictures,
                             std::optional<uint32_t> color) override {
    QStringList commands;
    outputs_.clear();
    for (const MonitorRequest& p : pictures) {
      const WallpaperRequest request{p.file,  p.style,  p.originX,   p.originY, color,
                                     p.width, p.height, p.connector, p.pixels};
      const auto prepared = prepareForDesktop(request, false);
      if (!prepared) return false;
      const QString command = swayBackgroundCommand(
          prepared->path, prepared->mode, color ? hexColor(*color) : QString(), p.connector);
      if (command.isEmpty()) return false;
      commands << command;
      outputs_ << p.connector;
    }
    lastFile_.clear();  // a new colour then paints all outputs alike
    return run(commands.join(QStringLiteral("; ")));
  }
  // sway has no colour of its own to fall back on here: black then.
  bool clearWallpaper(std::optional<uint32_t> color) override {
    lastFile_.clear();
    outputs_ = {QStringLiteral("*")};
    return run(swayColorCommand(hexColor(color.value_or(0))));
  }
  bool setBackgroundColor(uint32_t color) override {
    outputs_ = {QStringLiteral("*")};
    return run(lastFile_.isEmpty() ? swayColorCommand(hexColor(color))
                                   : swayBackgroundCommand(lastFile_, lastMode_, hexColor(color)));
  }

  // sway answers success for an output it does not have (it keeps the line for one that may
  // come): its outputs tell whether the picture went anywhere. It does not say which picture
  // an output shows.
  QString checkLastChange() override {
    if (outputs_.isEmpty()) return {};
    const QJsonArray outputs = QJsonDocument::fromJson(ask(kGetOutputs, QByteArray())).array();
    if (outputs.isEmpty()) return {};
    QStringList active;
    for (const auto& output : outputs) {
      const QJsonObject o = output.toObject();
      if (o.value(QStringLiteral("active")).toBool())
        active << o.value(QStringLiteral("name")).toString();
    }
    for (const QString& name : outputs_) {
      if (name == QLatin1String("*")) {
        if (active.isEmpty())
          return QStringLiteral("sway has no active output to show the wallpaper.");
      } else if (!active.contains(name)) {
        return QStringLiteral("sway has no active output \"%1\": its picture is shown nowhere.")
            .arg(name);
      }
    }
    return {};
  }

  // sway draws through swaybg, which it starts with the outputs' files as arguments and our
  // socket in its environment: those files are what the outputs show.
  QString replacedBy(const QString& ourFolder) override {
    const QByteArray ours = "SWAYSOCK=" + QFile::encodeName(socket_);
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
      const QString dir = processes.next();
      QFile comm(dir + QStringLiteral("/comm"));
      if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "swaybg") continue;
      QFile environ(dir + QStringLiteral("/environ"));
      if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(ours))
        continue;
      QFile cmdline(dir + QStringLiteral("/cmdline"));
      if (!cmdline.open(QIODevice::ReadOnly)) continue;
      const QList<QByteArray> args = cmdline.readAll().split('\0');
      for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-i" && args[i] != "--image") continue;
        const QString file = QFile::decodeName(args[i + 1]);
        if (ourFolder.isEmpty() || !file.startsWith(ourFolder))
          return QStringLiteral("sway shows %1").arg(file);
      }
    }
    return {};
  }

 private:
  static constexpr uint32_t kRunCommand = 0;
  static constexpr uint32_t kGetOutputs = 3;

  bool run(const QString& command) {
    if (command.isEmpty()) return false;
    const QJsonArray results = QJsonDocument::fromJson(ask(kRunCommand, command.toUtf8())).array();
    if (results.isEmpty()) return false;
    for (const auto& result : results)
      if (!result.toObject().value(QStringLiteral("success")).toBool()) return false;
    return true;
  }

  // One message of the type and its reply's payload; empty on failure.
  QByteArray ask(uint32_t type, const QByteArray& payload) const {
    const QByteArray path = QFile::encodeName(socket_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return {};
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {};
    const QByteArray reply = exchange(fd, address, type, payload);
    close(fd);
    return reply;
  }

  // One message and its reply's payload; empty on failure or after the time limit.
  static QByteArray exchange(int fd, const sockaddr_un& address, uint32_t type,
                             const QByteArray& payload) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
    const auto wait = [&](short events) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd p{fd, events, 0};
      return left > 0 && poll(&p, 1, static_cast<int>(left)) == 1 && (p.revents & events);
    };
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        !(errno == EINPROGRESS && wait(POLLOUT)))
      return {};
    QByteArray message("i3-ipc");
    const uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    for (qsizetype sent = 0; sent < message.size();) {
      if (!wait(POLLOUT)) return {};
      const ssize_t n = send(fd, message.constData() + sent,
                             static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) return {};
      sent += n;
    }
    QByteArray reply;
    uint32_t length = 0;
    while (reply.size() < 14 || reply.size() < 14 + static_cast<qsizetype>(length)) {
      if (!wait(POLLIN)) return {};
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return {};
      reply.append(buffer, n);
      if (reply.size() >= 14) std::memcpy(&length, reply.constData() + 6, 4);
    }
    return reply.mid(14, length);
  }

  QString socket_;
  QString last_;
  QString lastFile_;
  DesktopMode lastMode_ = DesktopMode::Center;
  QStringList outputs_;  // those the last command named, "*" for all
};

}  // namespace

std::unique_ptr<DesktopBackend> makeSwayBackend(const QString& socket) {
  return std::make_unique<SwayBackend>(socket);
}

}  // namespace scenerist::desktop
