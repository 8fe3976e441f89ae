// Real windows in tests: the process's UI becomes the GTK backend on an X server of its own
// (Xvfb), started at the first call and kept for the life of the process. Tests skip with the
// reason when that cannot be, and in the sanitizer build, where GTK and WebKit are not run.
#pragma once

#include <glib.h>

#include <chrono>
#include <string>
#include <thread>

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
    static Xvfb xvfb;  // lives as long as the process
    if (!xvfb.running()) return xvfb.error();
    if (!platform::ui::SelectUi("gtk")) return std::string("GTK cannot open the test's display");
    return std::string();
#endif
  }();
  return reason;
}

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

}  // namespace qv::testing
