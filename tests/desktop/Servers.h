// Real servers for desktop tests: Xvfb and a private session bus, ended by process id.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace scenerist::desktop::test {

// A program started by the test; ended with SIGTERM (then SIGKILL) when destroyed.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  // Starts argv; when reportFd is true, the program is given a pipe's write end whose number
  // replaces every "{fd}" in argv, and the first line written there is returned in *line
  // (empty after 15 s without one).
  static ChildProcess start(std::vector<std::string> argv, std::string* line = nullptr);

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  void stop();

 private:
  pid_t pid_ = -1;
};

// Xvfb on a free display it picks itself; never resets, so the root survives our clients.
struct Xvfb {
  ChildProcess process;
  std::string display;  // ":N"
};
// extra: more of Xvfb's arguments, such as "-extension", "MIT-SHM".
Xvfb startXvfb(int width, int height, const std::vector<std::string>& extra = {});

// A private session bus (its services, such as dconf, start on demand).
struct SessionBus {
  ChildProcess process;
  std::string address;
};
SessionBus startSessionBus();

// Runs a program to its end (at most 10 s) and returns what it wrote to stdout.
std::string runAndRead(const std::vector<std::string>& argv);

}  // namespace scenerist::desktop::test
