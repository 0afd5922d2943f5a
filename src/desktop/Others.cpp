// Desktops reached over D-Bus (XFCE, Plasma), sway's IPC socket, or their helper programs.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>

#include "desktop/Backends_p.h"
#include "desktop/Commands.h"
#include "desktop/IconMemory.h"
#include "desktop/ShownFile.h"

namespace scenerist::desktop {
namespace {

// Every call to a desktop waits at most this long.
constexpr int kTimeoutMs = 3000;

// True when the name has an owner or, if activatable is set, when the bus can start its service on
// the first call. XFCE accepts that, while Plasma needs a shell that is already running.
bool hasBusName(const QString& name, bool activatable) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusConnectionInterface* iface = bus.interface();
  if (!iface) return false;
  if (iface->isServiceRegistered(name).value()) return true;
  return activatable && iface->activatableServiceNames().value().contains(name);
}

// The program's full path along the session's PATH; empty when it is not installed.
QString findProgram(const QString& name, const QProcessEnvironment& env) {
  QString path = env.value(QStringLiteral("PATH"));
  if (path.isEmpty()) path = qEnvironmentVariable("PATH");
  // Directories are tried in order and the first match wins. Empty entries are skipped, so they do
  // not stand for the current directory.
  for (const QString& dir : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString candidate = dir + QLatin1Char('/') + name;
    if (QFileInfo(candidate).isExecutable()) return candidate;
  }
  return {};
}

// A helper program run with an argument list, never through a shell.
bool runHelper(const QString& name, const QStringList& args, const QProcessEnvironment& env) {
  const QString program = findProgram(name, env);
  if (program.isEmpty()) return false;
  QProcess process;
  // Starts from this process's environment and lays env over it. The session's values win, and
  // variables it does not name are still there for the helper.
  QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
  full.insert(env);
  process.setProcessEnvironment(full);
  process.setProgram(program);
  process.setArguments(args);
  // A helper that reads its input gets end of file at once instead of waiting for it.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(kTimeoutMs)) return false;
  // Starting and finishing are timed separately. After kill() the second wait collects the child
  // before process is destroyed.
  if (!process.waitForFinished(kTimeoutMs)) {
    process.kill();
    process.waitForFinished(kTimeoutMs);
    return false;
  }
  // A crash counts as failure whatever the exit code says.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// ---------------------------------------------------------------------------------------------
// XFCE: xfconf channel xfce4-desktop.

class XfceBackend : public DesktopBackend {
 public:
  QString name() const override { return kindName(BackendKind::Xfce); }
  bool available() override { return hasBusName(kService, true); }

  bool showWallpaper(const WallpaperRequest& request) override {
    // xfconf tells the desktop only about values that change: the same name would not reload.
    const auto prepared = prepareForDesktop(request, true, true, true,
                                            [&] { return colorOf(workspaces(request.monitor)); });
    if (!prepared) return false;
    bool ok = true;
    // A failed write makes the result false but does not stop the loop, so the other workspaces
    // still get the picture. Without a colour in the request, the desktop's colour settings stay
    // untouched.
    for (const QString& base : workspaces(request.monitor)) {
      ok &= set(base + QStringLiteral("last-image"), prepared->path);
      ok &= set(base + QStringLiteral("image-style"), styleFor(prepared->mode));
      if (request.color) ok &= setColor(base, *request.color);
    }
    return ok;
  }

  // Only the style changes; last-image keeps its path.
  bool clearWallpaper(std::optional<uint32_t> color) override {
    bool ok = true;
    for (const QString& base : workspaces(QString())) {
      ok &= set(base + QStringLiteral("image-style"), 0);  // none: the colour alone
      if (color) ok &= setColor(base, *color);
    }
    return ok;
  }

  std::optional<uint32_t> ownColor() override { return colorOf(workspaces(QString())); }

  bool setBackgroundColor(uint32_t color) override {
    bool ok = true;
    for (const QString& base : workspaces(QString())) ok &= setColor(base, color);
    return ok;
  }

  bool hasIconSwitch() override { return available(); }

  bool hideIcons() override {
    const QVariant current = get(kIconStyle);
    // A property that was never set reads as invalid and counts as 2, the default.
    const int own = current.isValid() ? current.toInt() : 2;
    // Returns before anything is remembered, so hiding twice does not replace the user's style
    // with 0.
    if (own == 0) return true;
    // Remembered before the switch, so the old style is already stored when the icons go away.
    rememberIconValue(QStringLiteral("xfce4-desktop") + kIconStyle, QString::number(own));
    return set(kIconStyle, 0);
  }

  bool showIcons() override {
    const QString name = QStringLiteral("xfce4-desktop") + kIconStyle;
    const auto remembered = recallIconValue(name);
    // Forgotten even when the user's own change stands below, so that an outdated style cannot
    // come back later.
    forgetIconValue(name);
    const QVariant current = get(kIconStyle);
    if (current.isValid() && current.toInt() != 0) return true;  // the user's change stands
    // Nothing remembered, or a text that is not a number, gives 0 and so ends as the default 2. A
    // remembered "1" is restored as 1.
    const int own = remembered ? remembered->toInt() : 0;
    return set(kIconStyle, own != 0 ? own : 2);  // 2: file and launcher icons, the default
  }

 private:
  static constexpr const char* kService = "org.xfce.Xfconf";
  static inline const QString kChannel = QStringLiteral("xfce4-desktop");
  static inline const QString kIconStyle = QStringLiteral("/desktop-icons/style");

  // Modes without a case, Center among them, become 1. Style 0 is not used here because it means
  // no picture, as in clearWallpaper().
  static int styleFor(DesktopMode mode) {
    switch (mode) {
      case DesktopMode::Tile:
        return 2;
      case DesktopMode::Stretch:
        return 3;
      case DesktopMode::Fit:
        return 4;
      default:
        return 1;
    }
  }

  // Blocks until xfconf answers or the time limit passes. A timeout comes back as an error
  // message, so callers check the reply's type or validity.
  static QDBusMessage Call(const QString& method, const QVariantList& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QLatin1String(kService), QStringLiteral("/org/xfce/Xfconf"),
                                       QStringLiteral("org.xfce.Xfconf"), method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kTimeoutMs);
  }

  // Every /backdrop/screen0/monitor*/workspace*/ that exists; on a fresh install the first
  // workspace of the primary monitor, which the desktop reads first.
  QStringList workspaces(const QString& monitor) {
    // Many properties share a workspace, and the set keeps each base once. It sorts them as text,
    // so workspace10 comes before workspace2, which decides whose colour colorOf() reads first.
    std::set<QString> bases;
    QDBusReply<QVariantMap> all =
        Call(QStringLiteral("GetAllProperties"), {kChannel, QStringLiteral("/backdrop")});
    // "/backdrop/screen0/monitorDP-1/workspace0/last-image" yields
    // "/backdrop/screen0/monitorDP-1/workspace0/". The final slash is kept, as callers append the
    // property's name directly.
    static const QRegularExpression pattern(
        QStringLiteral("^(/backdrop/screen0/monitor[^/]+/workspace[0-9]+/)[^/]+$"));
    if (all.isValid())
      for (const QString& key : all.value().keys()) {
        const auto match = pattern.match(key);
        if (match.hasMatch()) bases.insert(match.captured(1));
      }
    // The monitor argument matters only here, when no workspace is stored yet: "DP-1" gives
    // monitorDP-1 and an empty name gives monitor0. Otherwise all found workspaces are returned,
    // whichever monitor was asked for.
    if (bases.empty())
      bases.insert(QStringLiteral("/backdrop/screen0/monitor%1/workspace0/")
                       .arg(monitor.isEmpty() ? QStringLiteral("0") : monitor));
    return QStringList(bases.begin(), bases.end());
  }

  QVariant get(const QString& property) {
    QDBusReply<QDBusVariant> reply = Call(QStringLiteral("GetProperty"), {kChannel, property});
    return reply.isValid() ? reply.value().variant() : QVariant();
  }

  // SetProperty takes its value as a D-Bus variant. Without the QDBusVariant wrapper, the bare
  // type would be sent and the signature would not match.
  bool set(const QString& property, const QVariant& value) {
    const QDBusMessage reply = Call(QStringLiteral("SetProperty"),
                                    {kChannel, property, QVariant::fromValue(QDBusVariant(value))});
    return reply.type() == QDBusMessage::ReplyMessage;
  }

  // The first workspace's colour that can be read: rgba1, four parts from 0 to 1.
  std::optional<uint32_t> colorOf(const QStringList& bases) {
    for (const QString& base : bases) {
      const QVariant value = get(base + QStringLiteral("rgba1"));
      QList<double> parts;
      // An array of variants can arrive still packed as a QDBusArgument and must then be read
      // element by element. A value already unpacked takes the list branch.
      if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument array = value.value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
          QDBusVariant part;
          array >> part;
          parts << part.variant().toDouble();
        }
        array.endArray();
      } else {
        for (const QVariant& part : value.toList()) parts << part.toDouble();
      }
      // A workspace with no colour, or one cut short, is passed over for the next.
      if (parts.size() < 3) continue;
      // Red goes in the lowest byte and each part is clamped before scaling. Parts 1, 0.5 and 0
      // become 255, 128 and 0, which is 0x0080FF.
      uint32_t color = 0;
      for (int i = 0; i < 3; ++i)
        color |= static_cast<uint32_t>(std::lround(std::clamp(parts[i], 0.0, 1.0) * 255))
                 << (8 * i);
      return color;
    }
    return std::nullopt;
  }

  bool setColor(const QString& base, uint32_t color) {
    // The reverse of colorOf(): a byte of 51 becomes 0.2, and the fourth part, the opacity, is
    // fixed at 1. If the style cannot be set, the colour is not written.
    const QVariantList rgba{red(color) / 255.0, green(color) / 255.0, blue(color) / 255.0, 1.0};
    return set(base + QStringLiteral("color-style"), 0) &&  // solid
           set(base + QStringLiteral("rgba1"), rgba);
  }
};

// ---------------------------------------------------------------------------------------------
// KDE Plasma 5 and 6: a script run by the shell.

class PlasmaBackend : public DesktopBackend {
 public:
  QString name() const override { return kindName(BackendKind::Plasma); }
  bool available() override { return hasBusName(QStringLiteral("org.kde.plasmashell"), false); }

  bool showWallpaper(const WallpaperRequest& request) override {
    // Plasma keeps showing its cached picture when the same name comes again.
    const auto prepared =
        prepareForDesktop(request, true, true, true, [this] { return ownColor(); });
    if (!prepared) return false;
    // The script gets a file URL, so spaces and other special characters in the path are
    // percent-encoded. The mode comes from prepared, as preparing may settle on another than the
    // one asked for.
    return evaluate(plasmaImageScript(QUrl::fromLocalFile(prepared->path).toString(),
                                      plasmaFillMode(prepared->mode), colorText(request.color)));
  }
  bool clearWallpaper(std::optional<uint32_t> color) override {
    return evaluate(plasmaColorScript(colorText(color)));
  }
  bool setBackgroundColor(uint32_t color) override {
    return evaluate(plasmaImageColorScript(hexColor(color)));
  }
  std::optional<uint32_t> ownColor() override {
    QString printed;
    // Nothing is returned when the shell does not answer; otherwise the script's printed text is
    // parsed as the colour.
    if (!evaluate(plasmaReadColorScript(), &printed)) return std::nullopt;
    return parseDesktopColor(printed);
  }

 private:
  // No colour becomes an empty string, the form in which the scripts above are told so.
  static QString colorText(std::optional<uint32_t> color) {
    return color ? hexColor(*color) : QString();
  }

  // The shell answers with what the script printed.
  static bool evaluate(const QString& script, QString* printed = nullptr) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    message.setArguments({script});
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(message, QDBus::Block, kTimeoutMs);
    // Error replies, including a timeout, count as failure. The printed text is the reply's first
    // argument, and value(0) gives an empty string if there is none.
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    if (printed) *printed = reply.arguments().value(0).toString();
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// sway and compositors speaking its IPC: one RUN_COMMAND message on $SWAYSOCK.

class SwayBackend : public DesktopBackend {
 public:
  explicit SwayBackend(QString socket) : socket_(std::move(socket)) {}
  QString name() const override { return kindName(BackendKind::Sway); }
  // An empty path means SWAYSOCK was not set. An existing file does not prove that anyone listens,
  // which only run() finds out.
  bool available() override { return !socket_.isEmpty() && QFile::exists(socket_); }

  bool showWallpaper(const WallpaperRequest& request) override {
    const auto prepared = prepareForDesktop(request, false);
    if (!prepared) return false;
    // Without a colour of ours the fallback colour is left to sway.
    last_ = swayBackgroundCommand(prepared->path, prepared->mode,
                                  request.color ? hexColor(*request.color) : QString());
    // Leaves before lastFile_ changes, so a later colour change still uses the previous picture.
    if (last_.isEmpty()) return false;
    // Kept for setBackgroundColor(), which has to send the picture again together with the new
    // colour.
    lastFile_ = prepared->path;
    lastMode_ = prepared->mode;
    return run(last_);
  }
  // sway has no colour of its own to fall back on here: black then.
  bool clearWallpaper(std::optional<uint32_t> color) override {
    // From here on setBackgroundColor() sends a plain colour and does not bring the old picture
    // back.
    lastFile_.clear();
    return run(swayColorCommand(hexColor(color.value_or(0))));
  }
  bool setBackgroundColor(uint32_t color) override {
    return run(lastFile_.isEmpty() ? swayColorCommand(hexColor(color))
                                   : swayBackgroundCommand(lastFile_, lastMode_, hexColor(color)));
  }

 private:
  bool run(const QString& command) {
    if (command.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(socket_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because the zero that ends it needs the last
    // byte. That zero comes from address{}, so memcpy need not add it.
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // Non-blocking, so that only poll() waits and the time limit holds. Close-on-exec keeps the
    // socket out of the helper programs.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const QByteArray reply = exchange(fd, address, command.toUtf8());
    // exchange() returns from many places and never closes fd; this one call covers them all.
    close(fd);
    const QJsonArray results = QJsonDocument::fromJson(reply).array();
    // The reply is an array with one result per command. An empty or unreadable reply also ends
    // here, as a failure.
    if (results.isEmpty()) return false;
    for (const auto& result : results)
      if (!result.toObject().value(QStringLiteral("success")).toBool()) return false;
    return true;
  }

  // One RUN_COMMAND message and its reply's payload; empty on failure or after the time limit.
  static QByteArray exchange(int fd, const sockaddr_un& address, const QByteArray& payload) {
    // One deadline covers connecting, sending and receiving together, so many small steps cannot
    // add up to more than the limit. The steady clock ignores changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    const auto wait = [&](short events) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd p{fd, events, 0};
      // True only when the wanted event is reported; a hang-up or error alone is false, as is a
      // deadline already passed.
      return left > 0 && poll(&p, 1, static_cast<int>(left)) == 1 && (p.revents & events);
    };
    // A non-blocking connect may report EINPROGRESS, and the socket then becomes writable once the
    // attempt is over. Other errors end the exchange.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        !(errno == EINPROGRESS && wait(POLLOUT)))
      return {};
    QByteArray message("i3-ipc");
    // Length and type follow the six magic bytes in the machine's own byte order, which makes a
    // 14-byte header. A payload of 20 bytes gives a message of 34.
    const uint32_t header[2] = {static_cast<uint32_t>(payload.size()), 0 /* RUN_COMMAND */};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    for (qsizetype sent = 0; sent < message.size();) {
      if (!wait(POLLOUT)) return {};
      // May take only part of the message, so the loop goes on from sent. MSG_NOSIGNAL turns a
      // closed peer into an error instead of a SIGPIPE that could end the process.
      const ssize_t n = send(fd, message.constData() + sent,
                             static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) return {};
      sent += n;
    }
    QByteArray reply;
    uint32_t length = 0;
    // Until 14 bytes are in, length is still 0 and only the first test counts. With a length of
    // 17, reading then goes on to 31 bytes.
    while (reply.size() < 14 || reply.size() < 14 + static_cast<qsizetype>(length)) {
      if (!wait(POLLIN)) return {};
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // Zero means that sway closed the connection before the reply was complete; the part
      // received is dropped.
      if (n <= 0) return {};
      reply.append(buffer, n);
      // The length sits right after the six magic bytes. It is copied with memcpy because that
      // offset need not be aligned for a uint32_t.
      if (reply.size() >= 14) std::memcpy(&length, reply.constData() + 6, 4);
    }
    return reply.mid(14, length);
  }

  QString socket_;
  QString last_;
  QString lastFile_;
  DesktopMode lastMode_ = DesktopMode::Center;
};

// ---------------------------------------------------------------------------------------------
// Desktops with no way to set their colour from outside: the colour is painted into a
// picture of the screen's size, composed again from the last request on every change.

class ColourByPictureBackend : public DesktopBackend {
 public:
  bool showWallpaper(const WallpaperRequest& request) override {
    // Stored before showing, so a later colour change can compose this request again even if
    // show() fails now.
    last_ = request;
    return show(request);
  }
  // A picture of the colour alone, at the size last shown; with no colour of ours, the
  // desktop's own where it can show that.
  bool clearWallpaper(std::optional<uint32_t> color) override {
    // Without an earlier request there is no screen size to compose for, so only the desktop's own
    // way is left.
    if (last_.file.isEmpty()) return clearWithoutPicture();
    // If the desktop cannot show its own colour, the code goes on and composes a picture without
    // one.
    if (!color && clearWithoutPicture()) return true;
    WallpaperRequest blank = last_;
    blank.color = color;
    blank.style = 3;
    blank.originX = blank.originY = 0xFFFFFFFFu;  // the image lies off the screen
    return show(blank);
  }
  bool setBackgroundColor(uint32_t color) override {
    if (last_.file.isEmpty()) return false;  // nothing known to paint the colour into
    // The new colour stays in last_, so it replaces the request's own colour in what is composed
    // from it later.
    last_.color = color;
    return show(last_);
  }

 protected:
  virtual bool show(const WallpaperRequest& request) = 0;
  // False means that the desktop has no such way. A subclass that keeps this default cannot clear
  // before its first picture.
  virtual bool clearWithoutPicture() { return false; }

 private:
  // An empty file name marks that no request has come in yet during this run.
  WallpaperRequest last_;
};

// ---------------------------------------------------------------------------------------------
// LXQt and LXDE: their desktop programs take the picture on the command line, but no colour.

class PcmanfmBackend : public ColourByPictureBackend {
 public:
  PcmanfmBackend(BackendKind kind, QProcessEnvironment env) : kind_(kind), env_(std::move(env)) {}
  QString name() const override { return kindName(kind_); }
  bool available() override { return !findProgram(program(), env_).isEmpty(); }

 protected:
  bool show(const WallpaperRequest& request) override {
    // Both keep their cached picture for a name they have seen; centred and fitted pictures
    // are composed so that the colour around them is ours, and left to them without one.
    const bool ours = request.color.has_value();
    // The last two arguments say whether the desktop may fit and centre by itself. With a colour
    // both are false, so those modes arrive already composed; without one both are true.
    const auto prepared = prepareForDesktop(request, true, !ours, !ours);
    if (!prepared) return false;
    return runHelper(program(),
                     kind_ == BackendKind::Lxqt ? pcmanfmQtArguments(prepared->path, prepared->mode)
                                                : pcmanfmArguments(prepared->path, prepared->mode),
                     env_);
  }
  // The desktop's own colour, as nothing of ours was shown in this run.
  bool clearWithoutPicture() override {
    // Only the mode is passed, without a picture or a colour, so the program uses the colour from
    // its own settings.
    return runHelper(program(), {QStringLiteral("--wallpaper-mode=color")}, env_);
  }

 private:
  QString program() const {
    return kind_ == BackendKind::Lxqt ? QStringLiteral("pcmanfm-qt") : QStringLiteral("pcmanfm");
  }
  BackendKind kind_;
  QProcessEnvironment env_;
};

// ---------------------------------------------------------------------------------------------
// Hyprland: hyprpaper through hyprctl. It has no centring or colour: those are composed.

class HyprlandBackend : public ColourByPictureBackend {
 public:
  explicit HyprlandBackend(QProcessEnvironment env) : env_(std::move(env)) {}
  QString name() const override { return kindName(BackendKind::Hyprland); }
  bool available() override {
    // Hyprland sets this variable for its session, and hyprctl uses it to find the running
    // instance. Both it and the program are needed.
    return !env_.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty() &&
           !findProgram(QStringLiteral("hyprctl"), env_).isEmpty();
  }

 protected:
  bool show(const WallpaperRequest& request) override {
    const auto prepared = prepareForDesktop(request, true, true, false);
    if (!prepared) return false;
    QString prefix;
    // hyprpaper reads the mode as a prefix of the path. Other modes send none and get its default
    // placement.
    if (prepared->mode == DesktopMode::Tile) prefix = QStringLiteral("tile:");
    if (prepared->mode == DesktopMode::Fit) prefix = QStringLiteral("contain:");
    const QString ctl = QStringLiteral("hyprctl");
    // The order matters: hyprpaper shows only pictures it has preloaded, and the old one counts as
    // unused only after the switch. Nothing before the comma means all monitors, as in
    // ",contain:/tmp/a.png". A failed step stops the rest and makes the result false.
    return runHelper(ctl, {QStringLiteral("hyprpaper"), QStringLiteral("preload"), prepared->path},
                     env_) &&
           runHelper(ctl,
                     {QStringLiteral("hyprpaper"), QStringLiteral("wallpaper"),
                      QStringLiteral(",") + prefix + prepared->path},
                     env_) &&
           runHelper(
               ctl,
               {QStringLiteral("hyprpaper"), QStringLiteral("unload"), QStringLiteral("unused")},
               env_);
  }

 private:
  QProcessEnvironment env_;
};

}  // namespace

// Returns null for kinds that have no backend here, so the caller must check before using the
// result. The environment is copied into the backends that run helpers, while sway needs only its
// socket path.
std::unique_ptr<DesktopBackend> makeOtherBackend(BackendKind kind, const QProcessEnvironment& env) {
  switch (kind) {
    case BackendKind::Xfce:
      return std::make_unique<XfceBackend>();
    case BackendKind::Plasma:
      return std::make_unique<PlasmaBackend>();
    case BackendKind::Sway:
      return std::make_unique<SwayBackend>(env.value(QStringLiteral("SWAYSOCK")));
    case BackendKind::Lxqt:
    case BackendKind::Lxde:
      return std::make_unique<PcmanfmBackend>(kind, env);
    case BackendKind::Hyprland:
      return std::make_unique<HyprlandBackend>(env);
    default:
      return nullptr;
  }
}

}  // namespace scenerist::desktop
