// The running program on the session bus: the command line's commands, the wallpaper of the
// moment and the cycle's settings for scripts, status bars and key daemons, all through the
// session. Answers with errors of its own, never with a box.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QVariantMap>
#include <deque>
#include <functional>

#include "session/WallpaperSession.h"

class QTimer;

namespace scenerist {

class DBusInterface : public QDBusVirtualObject {
  Q_OBJECT

 public:
  static constexpr char kService[] = "io.github.scenerist.Scenerist";
  static constexpr char kPath[] = "/io/github/scenerist/Scenerist";
  static constexpr char kInterface[] = "io.github.scenerist.Scenerist1";

  explicit DBusInterface(WallpaperSession& session, QObject* parent = nullptr);
  ~DBusInterface() override;

  // Puts the object on connection and takes the name. False, with nothing left on the bus,
  // when the bus is not there or another program holds the name; *why says which.
  bool publish(const QDBusConnection& connection, QString* why = nullptr);
  // Whether the program is free for a command (no dialog open, no command under way); the
  // session's busy flag alone unless set. A call waits for a free program, at most maxWaitMs.
  void setFreeTest(std::function<bool()> test) { freeTest_ = std::move(test); }
  void setMaxWaitMs(int ms) { maxWaitMs_ = ms; }
  // Brings the window forward; ShowWindow fails without one.
  void setShowWindow(std::function<void()> show) { showWindow_ = std::move(show); }

  QString introspect(const QString& path) const override;
  // Called on the bus's own thread: only picks the messages and hands them to this thread.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  struct Waiting {
    QDBusMessage call;
    QDeadlineTimer deadline;
  };
  void dispatch(const QDBusMessage& message);
  void runWaiting();
  bool isFree() const;
  QDBusMessage runMethod(const QDBusMessage& call);
  QDBusMessage propertyCall(const QDBusMessage& call);
  QDBusMessage setProperty(const QDBusMessage& call, const QString& name, const QVariant& value);
  QVariantMap properties() const;
  // Sends PropertiesChanged with whatever differs from what was last told.
  void tellChanges();
  void send(const QDBusMessage& message);

  WallpaperSession& session_;
  QDBusConnection connection_;
  std::function<bool()> freeTest_;
  std::function<void()> showWindow_;
  int maxWaitMs_ = kCommandWaitMs;
  QTimer* retry_;
  std::deque<Waiting> waiting_;
  QVariantMap told_;
};

}  // namespace scenerist
