// SIGTERM, SIGINT and SIGHUP turned into an ordinary call on the user-interface thread.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace scenerist {

// The handler only writes one byte into a pipe; the notifier reads it in the event loop and
// runs onSignal there, where closing the window and saving the state is safe. One at a time.
class UnixSignalWatcher : public QObject {
  Q_OBJECT

 public:
  explicit UnixSignalWatcher(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  ~UnixSignalWatcher() override;  // puts the default dispositions back

 private:
  void onReadable();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace scenerist
