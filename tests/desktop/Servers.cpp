// Real servers for desktop tests: Xvfb and a private session bus, ended by process id.
#include "Servers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace scenerist::desktop::test {
namespace {

std::string ReadLine(int fd, int timeoutMs) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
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

void Exec(std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() { Stop(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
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

ChildProcess ChildProcess::Start(std::vector<std::string> argv, std::string* line) {
  int fds[2] = {-1, -1};
  if (line && pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (line)
    for (auto& a : argv)
      if (a.find("{fd}") != std::string::npos) a.replace(a.find("{fd}"), 4, std::to_string(fds[1]));
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (line) fcntl(fds[1], F_SETFD, 0);  // the write end survives exec
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    Exec(argv);
  }
  ChildProcess child;
  child.pid_ = pid;
  if (line) {
    close(fds[1]);
    *line = ReadLine(fds[0], 15000);
    close(fds[0]);
  }
  return child;
}

Xvfb StartXvfb(int width, int height) {
  std::string number;
  Xvfb x;
  x.process = ChildProcess::Start({"Xvfb", "-displayfd", "{fd}", "-screen", "0",
                                   std::to_string(width) + "x" + std::to_string(height) + "x24",
                                   "-nolisten", "tcp", "-noreset"},
                                  &number);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  x.display = ":" + number;
  return x;
}

SessionBus StartSessionBus() {
  SessionBus bus;
  bus.process = ChildProcess::Start(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"},
      &bus.address);
  if (bus.address.empty()) throw std::runtime_error("dbus-daemon did not start");
  return bus;
}

std::string RunAndRead(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    std::vector<std::string> copy = argv;
    Exec(copy);
  }
  close(fds[1]);
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) < 0) break;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return out;
}

}  // namespace scenerist::desktop::test
