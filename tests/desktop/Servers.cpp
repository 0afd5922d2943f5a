// Real servers for desktop tests: Xvfb and a private session bus, ended by process id.
#include "Servers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace scenerist::desktop::test {
namespace {

// The descriptor number a child sees for its report pipe, whatever number the pipe has in this
// process. start() writes it into the arguments and spawn() puts the pipe there, so both must use
// this constant.
constexpr int kReportFd = 9;

// Returns the line without its newline, or an empty string on timeout, error or end of file; a
// line cut short is dropped. Reading single bytes leaves whatever follows the newline in the pipe.
std::string readLine(int fd, int timeoutMs) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // The remaining time is worked out anew for each byte against a fixed end, so output that
    // trickles in cannot stretch the wait.
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          end - std::chrono::steady_clock::now())
                                          .count());
    if (poll(&p, 1, left > 0 ? left : 0) <= 0) break;
    char c;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

// Spawned without fork(): libraries with threads (the sound client, GIO) keep fork handlers
// that must not run in a child of ours. The child's stdin and stderr are /dev/null; stdout
// goes to stdoutFd when given, the pipe of a server's report to fd 9 when given.
pid_t spawn(const std::vector<std::string>& argv, int stdoutFd, int reportFd) {
  // These pointers lead into argv's own strings, so argv must stay unchanged until posix_spawnp
  // returns. The closing null marks the end of the list.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The duplicate does not inherit close-on-exec. The pipe's original ends vanish when the program
  // starts, and only this copy, or the one on stdout, stays open in it.
  if (reportFd >= 0) posix_spawn_file_actions_adddup2(&actions, reportFd, kReportFd);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

ChildProcess::~ChildProcess() { stop(); }

// The source gives up the pid, or its destructor would end the program just handed over.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The program held so far is ended first, as nothing else remembers its pid. Without the
    // self-check, assigning an object to itself would kill its own child.
    stop();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

void ChildProcess::stop() {
  // Makes a second stop() harmless, and keeps -1 away from kill(), where it means every process we
  // may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    // With WNOHANG this returns 0 while the child still runs. 100 tries 20 ms apart give it about
    // 2 s before SIGKILL. Once reaped, the pid may be reused by the system, so it is forgotten at
    // once.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ChildProcess ChildProcess::start(std::vector<std::string> argv, std::string* line) {
  int fds[2] = {-1, -1};
  if (line && pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // For example, "--print-address={fd}" becomes "--print-address=9".
  for (auto& a : argv)
    if (a.find("{fd}") != std::string::npos)
      a.replace(a.find("{fd}"), 4, std::to_string(kReportFd));
  ChildProcess child;
  child.pid_ = spawn(argv, -1, line ? fds[1] : -1);
  if (child.pid_ < 0) throw std::runtime_error("cannot start " + argv[0]);
  if (line) {
    // Our copy of the write end must go before reading: while it is open, a child that dies early
    // causes no end of file, and readLine would wait out its 15 s.
    close(fds[1]);
    *line = readLine(fds[0], 15000);
    close(fds[0]);
  }
  return child;
}

// Xvfb writes its display number to the -displayfd descriptor once it is ready for clients, so the
// line serves as both the name and the start signal: "99" becomes ":99".
Xvfb startXvfb(int width, int height, const std::vector<std::string>& extra) {
  std::string number;
  Xvfb x;
  std::vector<std::string> argv = {
      "Xvfb",      "-displayfd", "{fd}",
      "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-nolisten", "tcp",        "-noreset"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  x.process = ChildProcess::start(argv, &number);
  // Throwing here also ends the child, as x already owns it.
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  x.display = ":" + number;
  return x;
}

// --nofork keeps the daemon as our direct child, so the pid we hold is the one to signal and wait
// for.
SessionBus startSessionBus() {
  SessionBus bus;
  bus.process = ChildProcess::start(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"},
      &bus.address);
  if (bus.address.empty()) throw std::runtime_error("dbus-daemon did not start");
  return bus;
}

std::string runAndRead(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = spawn(argv, fds[1], -1);
  // Leaves the child with the write end, so that read() returns 0 when it finishes.
  close(fds[1]);
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buffer[4096];
  while (pid > 0 && std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    // Waking every 200 ms lets the loop check its time limit even when the program prints nothing.
    if (poll(&p, 1, 200) < 0) break;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // Output read before the limit is still returned. A child that has already exited keeps its pid
  // until waitpid, so the signal cannot hit another process.
  if (pid > 0) {
    kill(pid, SIGKILL);  // only past the time limit is it still running
    waitpid(pid, nullptr, 0);
  }
  return out;
}

}  // namespace scenerist::desktop::test
