// Desktop notifications (org.freedesktop.Notifications): how the program speaks up when nobody
// asked it anything, such as an automatic change that failed.
#pragma once

#include <QString>

namespace scenerist {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows summary and body in a notification bubble; nothing where no server runs.
  virtual void notify(const QString& summary, const QString& body) = 0;
};

// Sends to the session bus's notification server without waiting for its answer.
class DesktopNotifier : public Notifier {
 public:
  void notify(const QString& summary, const QString& body) override;
};

}  // namespace scenerist
