// Child processes for tests and benchmarks, started with posix_spawn and ended by pid.
#include "Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

// Runs helper programs with their stdout on a pipe and ends them by pid. A Child has a positive
// pid_ from a successful spawn until wait() reaps it or stop() gives up on it. XServer and
// SessionBus start a server, take the first line it prints as the address to connect to, and keep
// the Child as a member, so the server ends with the object.
extern char** environ;

namespace scenerist::test {

Child::Child(const std::vector<std::string>& argv, bool keepStderr) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends close on exec; the copy made on descriptor 1 does not carry that flag and stays
  // open in the child.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  if (!keepStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read() would not report end of file after the child
  // exits.
  close(pipeFds[1]);
  out_ = pipeFds[0];
}

Child::~Child() {
  stop();
  if (out_ >= 0) close(out_);
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered text is searched before the clock is checked. If one read brings "a\nb\n", this
    // call returns "a" and the next returns "b" without polling.
    const size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd fd{out_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the remaining time is worked
    // out again.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      // Death by a signal is reported as -1, so runProgram counts it as failure.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

void Child::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!wait(std::chrono::seconds(3))) {
    kill(pid_, SIGKILL);
    wait(std::chrono::seconds(3));
  }
  pid_ = -1;
}

bool runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  Child child(argv);
  if (!child.started()) return false;
  // On a timeout the result is empty and the destructor of child ends the program.
  const std::optional<int> status = child.wait(timeout);
  return status && *status == 0;
}

bool haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // The last entry has no colon, so its end is clamped to the length. For "/usr/bin:/bin" the
    // ranges are 0 to 8 and 9 to 13; start then becomes 14 and the loop ends.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

XServer::XServer() {
  if (!haveProgram("Xvfb")) return;
  // Xvfb picks a free display number itself and writes it to the given descriptor;
  // -noreset keeps its state when the last client goes.
  child_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24",
                                          "-nolisten", "tcp", "-noreset"});
  const std::optional<std::string> number = child_->readLine(std::chrono::seconds(20));
  if (number && !number->empty())
    display_ = ":" + *number;
  else
    child_.reset();
}

SessionBus::SessionBus() {
  if (!haveProgram("dbus-daemon")) return;
  // With --nofork the daemon keeps the spawned pid, which stop() needs; address output to
  // descriptor 1 lands in the pipe.
  child_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                          "--print-address=1"});
  const std::optional<std::string> address = child_->readLine(std::chrono::seconds(20));
  if (address && !address->empty())
    address_ = *address;
  else
    child_.reset();
}

}  // namespace scenerist::test
