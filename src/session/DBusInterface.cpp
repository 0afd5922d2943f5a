// The session bus interface: calls wait in turn for a free program, then run through the
// session; property reads never wait.
#include "session/DBusInterface.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>

#include "engine/WallpaperEngine.h"
#include "session/DBusIntrospection.h"
#include "session/WallpaperSession.h"

namespace scenerist {
namespace {

// How often a waiting call looks again whether the program is free.
constexpr int kRetryMs = 100;

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");

QString errorName(const char* name) {
  return QStringLiteral("io.github.scenerist.Error.") + QLatin1String(name);
}

// Callers can branch on the error name, while the message carries the details. Both reasons about
// a previous wallpaper share NotFound, and a reason without a case of its own becomes Failed.
QDBusMessage errorFor(const QDBusMessage& call, const SessionResult& result) {
  using Reason = SessionResult::Reason;
  switch (result.reason) {
    case Reason::Busy:
      return call.createErrorReply(errorName("Busy"), result.message);
    case Reason::EmptyList:
      return call.createErrorReply(errorName("EmptyList"), result.message);
    case Reason::NoPrevious:
    case Reason::PreviousNotFound:
      return call.createErrorReply(errorName("NotFound"), result.message);
    default:
      return call.createErrorReply(errorName("Failed"), result.message);
  }
}

QDBusMessage replyFor(const QDBusMessage& call, const SessionResult& result) {
  return result.ok() ? call.createReply() : errorFor(call, result);
}

// The interface element of the installed XML, which Qt wraps in a node of its own.
QString interfaceXml() {
  // Cuts from the first opening interface tag to the end of the last closing one, so several
  // interfaces would come along together. The result is empty when either tag is missing; a
  // missing closing tag gives -1, which is below begin.
  const QString xml = QString::fromUtf8(kDBusIntrospection);
  const qsizetype begin = xml.indexOf(QStringLiteral("<interface"));
  const QString end = QStringLiteral("</interface>");
  const qsizetype last = xml.lastIndexOf(end);
  if (begin < 0 || last < begin) return {};
  return QStringLiteral("  ") + xml.mid(begin, last + end.size() - begin) + u'\n';
}

// This has to agree with the signatures propertyCall() accepts: s for GetAll, ss for Get and ssv
// for Set.
const QString kPropertiesXml = QStringLiteral(
    "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "    <method name=\"Get\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
    "    <method name=\"GetAll\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
    "    <method name=\"Set\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"in\"/></method>\n"
    "    <signal name=\"PropertiesChanged\"><arg name=\"interface_name\" type=\"s\"/>"
    "<arg name=\"changed_properties\" type=\"a{sv}\"/>"
    "<arg name=\"invalidated_properties\" type=\"as\"/></signal>\n"
    "  </interface>\n");

}  // namespace

// The session's signals are connected at once, but nothing goes out before publish(): connection_
// starts as an unconnected one, which send() and tellChanges() check. Three signals share
// tellChanges(), which works out by itself which properties differ.
DBusInterface::DBusInterface(WallpaperSession& session, QObject* parent)
    : QDBusVirtualObject(parent),
      session_(session),
      connection_(QString()),
      retry_(new QTimer(this)) {
  setObjectName(QStringLiteral("dbusInterface"));
  // Single shot, since runWaiting() arms it again for as long as calls remain in the queue.
  retry_->setSingleShot(true);
  connect(retry_, &QTimer::timeout, this, &DBusInterface::runWaiting);
  connect(&session_, &WallpaperSession::wallpaperChanged, this, &DBusInterface::tellChanges);
  connect(&session_, &WallpaperSession::settingsChanged, this, &DBusInterface::tellChanges);
  connect(&session_, &WallpaperSession::listsChanged, this, &DBusInterface::tellChanges);
  connect(&session_, &WallpaperSession::wallpaperShown, this,
          [this](const QString& source, const QString& rendered) {
            QDBusMessage signal = QDBusMessage::createSignal(
                QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("WallpaperChanged"));
            signal << source << rendered;
            send(signal);
          });
}

DBusInterface::~DBusInterface() {
  if (!connection_.isConnected()) return;
  // Calls still waiting get an answer rather than a time-out.
  for (const Waiting& waiting : waiting_)
    connection_.send(waiting.call.createErrorReply(errorName("Failed"),
                                                   QStringLiteral("Scenerist is ending.")));
  // The name goes before the object, the reverse of publish(), so the name does not stay up
  // without an object behind it.
  connection_.unregisterService(QLatin1String(kService));
  connection_.unregisterObject(QLatin1String(kPath));
}

// The object is registered before the name, so a client that sees the name appear finds the object
// there. If the name is refused the object is withdrawn again, and connection_ is set only once
// both have succeeded. why may be null.
bool DBusInterface::publish(const QDBusConnection& connection, QString* why) {
  if (!connection.isConnected()) {
    if (why) *why = QStringLiteral("no session bus");
    return false;
  }
  QDBusConnection bus = connection;
  if (!bus.registerVirtualObject(QLatin1String(kPath), this)) {
    if (why) *why = QStringLiteral("the object path is taken");
    return false;
  }
  if (!bus.registerService(QLatin1String(kService))) {
    bus.unregisterObject(QLatin1String(kPath));
    if (why) *why = QStringLiteral("another program holds the name %1").arg(QLatin1String(kService));
    return false;
  }
  connection_ = bus;
  // Taken as the starting point, so the first PropertiesChanged carries only what changed since
  // publishing and not the whole set.
  told_ = properties();
  return true;
}

QString DBusInterface::introspect(const QString&) const {
  return interfaceXml() + kPropertiesXml;
}

// Returning true claims the call, after which the reply is ours to send; false leaves the message
// to Qt. Signals and replies are not claimed.
bool DBusInterface::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString interface = message.interface();
  // Introspection and Peer stay Qt's.
  if (interface == kIntrospectable || interface == QLatin1String("org.freedesktop.DBus.Peer"))
    return false;
  // The work runs later from the event loop, not inside Qt's delivery of the message. The lambda
  // holds its own copy of the message, which outlives this function.
  QMetaObject::invokeMethod(this, [this, message] { dispatch(message); }, Qt::QueuedConnection);
  return true;
}

// Property calls are answered here at once, even while the program is busy. Method calls join
// waiting_ and are run in order of arrival by runWaiting().
void DBusInterface::dispatch(const QDBusMessage& message) {
  const QString interface = message.interface();
  if (interface == kPropertiesInterface) {
    send(propertyCall(message));
    return;
  }
  // A call without an interface names ours: no other has methods here.
  if (!interface.isEmpty() && interface != QLatin1String(kInterface)) {
    send(message.createErrorReply(QDBusError::UnknownInterface,
                                  QStringLiteral("No interface %1 here.").arg(interface)));
    return;
  }
  // The deadline counts from the moment the call is queued, so time spent behind other calls uses
  // it up too.
  waiting_.push_back({message, QDeadlineTimer(maxWaitMs_)});
  // With more than one call in the queue, either the retry timer is already armed or a
  // runWaiting() loop is working through it.
  if (waiting_.size() == 1) runWaiting();
}

// A freeTest_, when set, replaces the session's own busy check entirely.
bool DBusInterface::isFree() const { return freeTest_ ? freeTest_() : !session_.isBusy(); }

// Runs calls from the front while the program is free. Freedom is tested before the deadline, so a
// call past its deadline still runs if the program is free by then. Deadlines are looked at only
// on a pass, so a Busy reply can come about one retry interval, 100 ms, after the deadline.
void DBusInterface::runWaiting() {
  while (!waiting_.empty()) {
    if (!isFree()) {
      // Calls wait in turn, so the first one is always the one that waited longest.
      while (!waiting_.empty() && waiting_.front().deadline.hasExpired()) {
        // Copied out first, because pop_front() destroys the element.
        const QDBusMessage late = waiting_.front().call;
        waiting_.pop_front();
        send(errorFor(late, SessionResult::refused(SessionResult::Reason::Busy)));
      }
      // An empty queue needs no timer: the next dispatch() starts the loop itself.
      if (!waiting_.empty()) retry_->start(kRetryMs);
      return;
    }
    // Taken off the queue before it runs, so that nothing looking at the queue meanwhile can find
    // the call and run it a second time.
    const QDBusMessage call = waiting_.front().call;
    waiting_.pop_front();
    QDBusMessage reply;
    // An exception becomes a Failed reply. Let through, it would leave the caller without an
    // answer and the rest of the queue without a timer.
    try {
      reply = runMethod(call);
    } catch (const std::exception& e) {
      reply = errorFor(call, SessionResult::failed(SessionResult::Reason::Error,
                                                   QString::fromUtf8(e.what())));
    }
    send(reply);
  }
}

QDBusMessage DBusInterface::runMethod(const QDBusMessage& call) {
  const QString member = call.member();
  const QString signature = call.signature();
  const auto wrongArguments = [&] {
    return call.createErrorReply(QDBusError::InvalidArgs,
                                 QStringLiteral("Wrong arguments for %1.").arg(member));
  };
  if (member == QLatin1String("SetWallpaper")) {
    // This check must come before the arguments are read: constFirst() needs a list that is not
    // empty.
    if (signature != QLatin1String("s")) return wrongArguments();
    const QString path = call.arguments().constFirst().toString();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
      return call.createErrorReply(errorName("NotFound"),
                                   QStringLiteral("Wallpaper does not exist: %1").arg(path));
    if (info.isDir())
      return call.createErrorReply(errorName("NotFound"),
                                   QStringLiteral("A folder, not a picture: %1").arg(path));
    return replyFor(call, session_.applyFile(path));
  }
  // From here on the methods take no arguments, so a new method that has some must be handled
  // above this line.
  if (!signature.isEmpty()) return wrongArguments();
  if (member == QLatin1String("Next")) return replyFor(call, session_.next());
  if (member == QLatin1String("Previous")) return replyFor(call, session_.previous());
  if (member == QLatin1String("Random")) return replyFor(call, session_.random());
  if (member == QLatin1String("Clear")) return replyFor(call, session_.clear());
  if (member == QLatin1String("ShowWindow")) {
    // The callback is optional; without one the caller gets an error, not a silent success.
    if (!showWindow_)
      return call.createErrorReply(errorName("Failed"), QStringLiteral("No window to show."));
    showWindow_();
    return call.createReply();
  }
  return call.createErrorReply(QDBusError::UnknownMethod,
                               QStringLiteral("No method %1 here.").arg(member));
}

// The one source for Get, GetAll and PropertiesChanged: an entry added here can be read and is
// announced without further code. It is read-only unless setProperty() gets a branch for it.
QVariantMap DBusInterface::properties() const {
  const WallpaperEngine& engine = session_.engine();
  const Settings& settings = session_.settings();
  return {
      {QStringLiteral("CurrentWallpaper"), engine.currentWallpaper},
      {QStringLiteral("PreviousWallpaper"), engine.previousWallpaper},
      {QStringLiteral("CurrentList"), engine.currentListName},
      {QStringLiteral("Lists"), session_.listNames()},
      {QStringLiteral("Cycling"), settings.cycle},
      // In seconds it never wraps, unlike the timer's milliseconds.
      {QStringLiteral("CyclePeriod"), uint(settings.cycleHours) * 3600u + uint(settings.cycleMins) * 60u},
  };
}

QDBusMessage DBusInterface::propertyCall(const QDBusMessage& call) {
  const QList<QVariant> args = call.arguments();
  const QString member = call.member();
  const QString signature = call.signature();
  // The signature is matched to the member before the arguments are touched, so the args.at()
  // calls below stay within the list.
  const bool known = member == QLatin1String("GetAll") ? signature == QLatin1String("s")
                     : member == QLatin1String("Get")  ? signature == QLatin1String("ss")
                     : member == QLatin1String("Set")  ? signature == QLatin1String("ssv")
                                                       : false;
  if (!known)
    return call.createErrorReply(QDBusError::InvalidArgs,
                                 QStringLiteral("Wrong call %1(%2).").arg(member, signature));
  if (args.at(0).toString() != QLatin1String(kInterface))
    return call.createErrorReply(QDBusError::UnknownInterface,
                                 QStringLiteral("No interface %1 here.").arg(args.at(0).toString()));
  QVariantMap all = properties();
  // Read from the desktop at each call and never announced: another program's change reaches
  // us no other way.
  all.insert(QStringLiteral("WallpaperReplaced"), !session_.replacedBy().isEmpty());
  if (member == QLatin1String("GetAll")) return call.createReply(all);
  const QString name = args.at(1).toString();
  // Unknown names stop here, which lets setProperty() treat a name it has no branch for as
  // read-only.
  if (!all.contains(name))
    return call.createErrorReply(QDBusError::UnknownProperty,
                                 QStringLiteral("No property %1.").arg(name));
  // The value is wrapped so that the reply has the type v that the interface declares, and not the
  // bare type of the property.
  if (member == QLatin1String("Get"))
    return call.createReply(QVariant::fromValue(QDBusVariant(all.value(name))));
  // The third argument of Set arrives as a variant and is unwrapped, so setProperty() can test the
  // type inside it.
  return setProperty(call, name, args.at(2).value<QDBusVariant>().variant());
}

QDBusMessage DBusInterface::setProperty(const QDBusMessage& call, const QString& name,
                                        const QVariant& value) {
  // Changes go into a copy, which reaches the session only after the type checks; a refused value
  // leaves the settings as they were.
  Settings settings = session_.settings();
  if (name == QLatin1String("Cycling")) {
    // The type must match exactly, with no conversion: a string "true" or a number 1 is refused.
    if (value.typeId() != QMetaType::Bool)
      return call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Cycling is a b."));
    settings.cycle = value.toBool();
  } else if (name == QLatin1String("CyclePeriod")) {
    // Only an unsigned 32-bit value passes, so a negative number cannot get in.
    if (value.typeId() != QMetaType::UInt)
      return call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("CyclePeriod is a u."));
    // Stored in whole minutes, hours in 16 bits.
    const quint64 minutes = (quint64(value.toUInt()) + 30) / 60;
    // Seconds were rounded to the nearest minute above: 5429 gives 90 minutes, stored as 1 h 30
    // min, and 5430 gives 91, stored as 1 h 31 min. Anything below 30 becomes 0. The 64-bit sum
    // keeps the added 30 from wrapping at the top of the range.
    const quint64 hours = std::min<quint64>(minutes / 60, std::numeric_limits<uint16_t>::max());
    settings.cycleHours = uint16_t(hours);
    // The cap of 59 matters only once the hours have been cut: 4294967295 seconds are 71582788
    // minutes, so hours stop at 65535 and the huge remainder becomes 59.
    settings.cycleMins = uint16_t(std::min<quint64>(minutes - hours * 60, 59));
  } else {
    return call.createErrorReply(QDBusError::PropertyReadOnly,
                                 QStringLiteral("%1 is read-only.").arg(name));
  }
  session_.setSettings(settings);
  session_.saveSettings();
  return call.createReply();
}

// Compares the current properties with told_, the set clients last knew, and sends only the
// differences. A session signal that altered none of them sends nothing.
void DBusInterface::tellChanges() {
  if (!connection_.isConnected()) return;
  const QVariantMap now = properties();
  QVariantMap changed;
  for (auto it = now.cbegin(); it != now.cend(); ++it)
    if (told_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  told_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(
      QLatin1String(kPath), kPropertiesInterface, QStringLiteral("PropertiesChanged"));
  // PropertiesChanged has three arguments; the last lists properties named without a value and
  // must be present even when empty.
  signal << QLatin1String(kInterface) << changed << QStringList();
  send(signal);
}

// Replies and signals are dropped quietly when there is no connection, so callers need not check
// first.
void DBusInterface::send(const QDBusMessage& message) {
  if (connection_.isConnected()) connection_.send(message);
}

}  // namespace scenerist
