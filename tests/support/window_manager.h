// A window manager (openbox) on the test's display, so that a window test sees what a user's
// desktop does with the windows: frames, placement, "always on top", what may be resized. It
// runs with a configuration of the test's own, which keeps a band at the bottom of the screen
// out of the work area as a taskbar does, and with its own configuration and cache folders. It
// is stopped when the object goes. Start it after the display (GtkDisplaySkipReason) and before
// the first window.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/ui_gtk.h"
#include "tests/support/gtk_display.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace qv::testing {

class WindowManager {
 public:
  explicit WindowManager(int bottom_margin) {
    const std::string config = folder_ / "rc.xml";
    platform::WriteWholeFile(
        config,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
        "  <margins><top>0</top><bottom>" + std::to_string(bottom_margin) +
            "</bottom><left>0</left><right>0</right></margins>\n"
            "  <focus><focusNew>yes</focusNew></focus>\n"
            "  <desktops><number>1</number></desktops>\n"
            "</openbox_config>\n");
    std::vector<std::string> args = {"openbox", "--sm-disable", "--config-file", config};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its configuration and cache stay in the test's folder.
    std::vector<std::string> env_text = {"XDG_CONFIG_HOME=" + folder_ / "config",
                                         "XDG_CACHE_HOME=" + folder_ / "cache",
                                         "XDG_DATA_HOME=" + folder_ / "data"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0 &&
          entry.rfind("XDG_DATA_HOME=", 0) != 0) {
        env_text.push_back(entry);
      }
    }
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        ::posix_spawnp(&pid_, "openbox", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = 0;
      error_ = "openbox cannot be started (is it installed?)";
      return;
    }
    // It manages the screen once it has named its check window on the root, and has set up
    // its configuration once the work area leaves out the band.
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    if (!PumpUntil([&] {
          const std::optional<GdkRectangle> work = platform::ui::gtk::WorkArea();
          return platform::ui::gtk::WindowManagerRunning() && work &&
                 work->height == screen.height - bottom_margin;
        }, std::chrono::seconds(10))) {
      error_ = "openbox did not take the screen within 10 s";
      Stop();
    }
  }
  ~WindowManager() { Stop(); }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool running() const { return error_.empty(); }
  // Why it is not running.
  const std::string& error() const { return error_; }

 private:
  void Stop() { StopChild(pid_); }

  ScratchFolder folder_;
  pid_t pid_ = 0;
  std::string error_;
};

}  // namespace qv::testing
