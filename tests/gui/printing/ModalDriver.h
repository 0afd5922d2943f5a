// Drives a modal window of the report the way a user would, once it is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace scenerist::test {

// Runs act on the first modal window of type W that comes up (polling the event loop, which
// the modal window's own loop keeps running). Keep the answer alive while the window is
// expected: a driver whose window never came must not act on a later test's window.
template <class W>
[[nodiscard]] std::unique_ptr<QTimer> whenModal(std::function<void(W*)> act) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(5);
  QTimer* raw = timer.get();
  QObject::connect(raw, &QTimer::timeout, [raw, act] {
    auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!window || !window->isVisible()) return;
    raw->stop();
    act(window);
  });
  timer->start();
  return timer;
}

// The temporary folder (where report runs keep their intermediate files) set to a folder of
// this test's own for its lifetime, so tests in other processes never see each other's files.
class PrivateTempDir {
 public:
  explicit PrivateTempDir(const QString& dir) : old_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", dir.toLocal8Bit());
  }
  ~PrivateTempDir() {
    if (old_.isNull()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", old_);
    }
  }
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;

 private:
  QByteArray old_;
};

}  // namespace scenerist::test
