// Real windows in tests: the process's UI becomes the GTK backend on an X server of its own
// (Xvfb), started at the first call and kept for the life of the process. Tests skip with the
// reason when that cannot be, and in the sanitizer build, where GTK and WebKit are not run;
// in CI (CI=true) a display that cannot be had fails the test instead, so that a machine
// without Xvfb never passes the window tests by skipping them.
#pragma once

#include <glib.h>
#include <stdlib.h>

#include <cstdlib>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui.h"
#include "tests/support/xvfb.h"

namespace qv::testing {

// Empty when the GTK backend is in use on the test's display; otherwise why it is not.
inline const std::string& GtkDisplaySkipReason() {
  static const std::string reason = [] {
#ifdef QV_SANITIZER_BUILD
    return std::string(
        "GTK and WebKit are not run in the sanitizer build: their web process is not "
        "instrumented and their one-time allocations read as leaks");
#else
    // Settings the dialogs keep (the file chooser's) stay in memory, not in the user's store.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    static Xvfb xvfb;  // lives as long as the process
    if (!xvfb.running()) return xvfb.error();
    if (!platform::ui::SelectUi("gtk")) return std::string("GTK cannot open the test's display");
    return std::string();
#endif
  }();
  return reason;
}

// Whether the test's display not being there is a failure rather than a reason to skip: in CI,
// except in the sanitizer build, which never runs GTK.
inline bool GtkDisplayRequired() {
#ifdef QV_SANITIZER_BUILD
  return false;
#else
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
#endif
}

// For a window test's SetUp: skips (or, where the display is required, fails) the test when
// the GTK backend cannot be had, saying why.
#define QV_NEED_GTK_DISPLAY()                                                       \
  do {                                                                              \
    const std::string& qv_display_reason = ::qv::testing::GtkDisplaySkipReason();   \
    if (!qv_display_reason.empty()) {                                               \
      if (::qv::testing::GtkDisplayRequired()) {                                    \
        GTEST_FAIL() << "no display for the window test in CI: " << qv_display_reason; \
      }                                                                             \
      GTEST_SKIP() << qv_display_reason;                                            \
    }                                                                               \
  } while (false)

// Serves the windows' events until `condition` holds; false when `timeout` passed first.
template <typename Condition>
bool PumpUntil(Condition condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline void PumpFor(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

// Acts on a window with xdotool from a thread of its own, while the test's thread runs the
// window's modal loop: waits until a top-level window whose title matches `title` (a regular
// expression) is on the screen, gives it the keyboard's focus (there is no window manager that
// would, and keys go wherever the focus was left), then runs each of `steps` as one xdotool
// command line, a moment apart; "$W" in a step is the window ("mousemove --window $W 40 90
// click 1", "type /tmp/a.txt", "key Escape"). Joined when the object goes; every command
// gives up after 30 seconds.
class ActOnWindow {
 public:
  ActOnWindow(const std::string& title, const std::vector<std::string>& steps) {
    std::string command = "W=$(timeout 30 xdotool search --sync --onlyvisible --limit 1 --name '" +
                          title + "') && timeout 30 xdotool windowfocus --sync $W";
    for (const std::string& step : steps) command += " && sleep 0.2 && timeout 30 xdotool " + step;
    thread_ = std::thread([command = "(" + command + ") >/dev/null 2>&1"] {
      RunCommand(command);
    });
  }
  ~ActOnWindow() { thread_.join(); }
  ActOnWindow(const ActOnWindow&) = delete;
  ActOnWindow& operator=(const ActOnWindow&) = delete;

 private:
  std::thread thread_;
};

}  // namespace qv::testing
