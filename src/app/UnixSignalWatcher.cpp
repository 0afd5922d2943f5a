// SIGTERM, SIGINT and SIGHUP through a self-pipe.
#include "app/UnixSignalWatcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace scenerist {
namespace {

// Index 0 is the end the signal handler writes to and index 1 the end the event loop reads. They
// are globals because a signal handler receives nothing but the signal number.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void handleSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  // The socket is non-blocking, so with a full buffer the byte is dropped rather than the
  // interrupted thread stalled.
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
  errno = saved;
}

}  // namespace

UnixSignalWatcher::UnixSignalWatcher(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  // On failure no handler is installed, so the signals keep the dispositions they had.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &UnixSignalWatcher::onReadable);
  struct sigaction action = {};
  action.sa_handler = handleSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher() {
  // Dispositions go back before the descriptors close, so handleSignal() cannot write to a closed
  // one.
  for (int s : kSignals) ::signal(s, SIG_DFL);
  delete notifier_;
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void UnixSignalWatcher::onReadable() {
  char byte = 0;
  while (::read(g_pipe[1], &byte, 1) == 1) {
    if (onSignal_) onSignal_(static_cast<unsigned char>(byte));
  }
}

}  // namespace scenerist
