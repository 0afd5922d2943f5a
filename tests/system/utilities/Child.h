// A child process started by a test or benchmark (Xvfb, a session bus, a test service),
// ended by its own pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace scenerist::test {

class Child {
 public:
  // Starts argv[0] (looked up in PATH) with stdout on a pipe; stderr goes to /dev/null
  // unless keepStderr.
  explicit Child(const std::vector<std::string>& argv, bool keepStderr = false);
  ~Child();  // ends the child (SIGTERM, then SIGKILL) and reaps it
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line of its stdout, without the newline; empty when none came in time.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Waits for the child to end on its own; its exit status, or empty after the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Runs a program to its end; true when it exits with status 0 within the timeout.
bool runProgram(const std::vector<std::string>& argv,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Whether a program is found in PATH.
bool haveProgram(const std::string& name);

// An X server (Xvfb) on a free display number, and a private session bus; each empty
// (displayConnection()/address() empty) when it could not be started.
class XServer {
 public:
  XServer();
  const std::string& displayConnection() const { return display_; }

 private:
  std::optional<Child> child_;
  std::string display_;
};

class SessionBus {
 public:
  SessionBus();
  const std::string& address() const { return address_; }

 private:
  std::optional<Child> child_;
  std::string address_;
};

}  // namespace scenerist::test
