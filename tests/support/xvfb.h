// An X server of the test's own: Xvfb on the display number it picks itself (-displayfd), with
// DISPLAY pointing at it while the object lives. It also ends by itself once its last client
// has gone, so a test that dies leaves no server behind. Tests that need a display skip when it could
// not start (no Xvfb installed, or it refused), saying why.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace qv::testing {

// Ends a program that the test started, if `pid` names one, and waits for it.
inline void StopChild(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = 0;
}

class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1280x800x24") {
    int fds[2];
    if (::pipe(fds) != 0) {
      error_ = "cannot make a pipe for Xvfb";
      return;
    }
    std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                      "-screen",   "0",          screen,
                                      "-nolisten", "tcp",        "-terminate"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Its output must not hold the test's own pipes open after the test.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      pid_ = 0;
      ::close(fds[0]);
      error_ = "Xvfb cannot be started (is it installed?)";
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not start";
      Stop();
      return;
    }
    display_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) old_display_ = old;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  ~Xvfb() {
    if (!display_.empty()) {
      if (old_display_.empty()) {
        ::unsetenv("DISPLAY");
      } else {
        ::setenv("DISPLAY", old_display_.c_str(), 1);
      }
    }
    Stop();
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  // Why it is not running.
  const std::string& error() const { return error_; }

 private:
  void Stop() { StopChild(pid_); }

  pid_t pid_ = 0;
  std::string display_;
  std::string old_display_;
  std::string error_;
};

// Runs a command line (xdotool and the like) and returns its standard output; empty when it
// failed.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0) out.clear();
  return out;
}

}  // namespace qv::testing
