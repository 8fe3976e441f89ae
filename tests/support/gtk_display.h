// Real windows in tests: the process's UI becomes the GTK backend on an X server of its own
// (Xvfb), started at the first call and kept for the life of the process. Tests skip with the
// reason when that cannot be, and in the sanitizer build, where GTK and WebKit are not run;
// in CI (CI=true) a display that cannot be had fails the test instead, so that a machine
// without Xvfb never passes the window tests by skipping them.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_gtk.h"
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

// Handles every event that the X server sent before a round trip to it and everything that
// the loop then has ready: what the windows did in answer to the test's last step has been
// done when it returns.
inline void HandleEverything() {
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A step of ActOnWindow that waits until `holds` is true of the window (checked on the loop's
// thread): for state that the window reaches in the background, such as a folder listed.
struct WindowHolds {
  std::string what;
  std::function<bool(GtkWindow*)> holds;
};
using WindowStep = std::variant<std::string, WindowHolds>;

// Acts on a window with xdotool from a thread of its own, while the test's thread runs the
// window's modal loop (or pumps it in PumpUntil): waits until a window of the process whose
// title matches `title` (a regular expression) is on the screen, gives it the keyboard's focus
// (without a window manager nobody else would, and keys go wherever the focus was left), then
// runs each of `steps` as one xdotool command line; "$W" in a step is the window
// ("mousemove --window $W 40 90 click 1", "type /tmp/a.txt", "key Escape"), or waits for a
// WindowHolds step's state. After each step it
// waits until the window's loop has handled what the step did; after the last, until the
// window is gone from the screen: the steps must end its showing.
//
// Every wait has the deadline `limit`. When a wait runs out or an xdotool command fails, the
// test fails saying what was awaited, and the process's modal windows and the window itself are
// closed, so that the modal loop ends and the test goes on instead of hanging. The object's
// end waits for the thread, serving the windows' events meanwhile.
class ActOnWindow {
 public:
  ActOnWindow(const std::string& title, const std::vector<WindowStep>& steps,
              std::chrono::milliseconds limit = std::chrono::seconds(10))
      : shared_(std::make_shared<Shared>()) {
    shared_->title = title;
    thread_ = std::thread([shared = shared_, steps, limit] { Act(shared, steps, limit); });
  }
  ~ActOnWindow() {
    // The thread waits on the loop's handling of its steps: serve the loop until it is done.
    while (!shared_->done) g_main_context_iteration(nullptr, TRUE);
    thread_.join();
    if (!shared_->failure.empty()) ADD_FAILURE() << shared_->failure;
  }
  ActOnWindow(const ActOnWindow&) = delete;
  ActOnWindow& operator=(const ActOnWindow&) = delete;

 private:
  struct Shared {
    std::string title;
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t window = 0;        // the X window, once found
    bool gone = false;          // the window has left the screen
    int handled = 0;            // passes of the loop that handled everything before them
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::string failure;
  };

  // The mapped top-level windows of the process whose titles match.
  static std::vector<GtkWindow*> Matching(const std::string& title) {
    std::vector<GtkWindow*> found;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it != nullptr; it = it->next) {
      GtkWindow* window = GTK_WINDOW(it->data);
      const char* text = gtk_window_get_title(window);
      if (gtk_widget_get_mapped(GTK_WIDGET(window)) && text != nullptr &&
          g_regex_match_simple(title.c_str(), text, G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT)) {
        found.push_back(window);
      }
    }
    g_list_free(all);
    return found;
  }

  // Runs `check` on the loop's thread every 10 ms until it returns true or the wait is given up.
  template <typename Check>
  static void Watch(const std::shared_ptr<Shared>& shared, Check check) {
    struct Watching {
      std::shared_ptr<Shared> shared;
      Check check;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 10,
        [](gpointer data) -> gboolean {
          auto* w = static_cast<Watching*>(data);
          if (w->shared->stop || w->check(*w->shared)) return G_SOURCE_REMOVE;
          return G_SOURCE_CONTINUE;
        },
        new Watching{shared, std::move(check)},
        [](gpointer data) { delete static_cast<Watching*>(data); });
  }

  // Waits until `condition` holds (under the lock) or `limit` passes.
  template <typename Condition>
  static bool WaitFor(Shared& shared, std::chrono::milliseconds limit, Condition condition) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    return shared.changed.wait_for(lock, limit, [&] { return condition(); });
  }

  static void Notify(Shared& shared, const std::function<void(Shared&)>& change) {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      change(shared);
    }
    shared.changed.notify_all();
  }

  // The loop handles everything that reached it before a round trip to the X server, then
  // counts a pass.
  static void PostHandledPass(const std::shared_ptr<Shared>& shared) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          gdk_display_sync(gdk_display_get_default());
          g_idle_add_full(
              G_PRIORITY_DEFAULT_IDLE,
              [](gpointer data) -> gboolean {
                Notify(**static_cast<std::shared_ptr<Shared>*>(data),
                       [](Shared& s) { ++s.handled; });
                return G_SOURCE_REMOVE;
              },
              new std::shared_ptr<Shared>(*static_cast<std::shared_ptr<Shared>*>(data)),
              [](gpointer p) { delete static_cast<std::shared_ptr<Shared>*>(p); });
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Shared>(shared),
        [](gpointer p) { delete static_cast<std::shared_ptr<Shared>*>(p); });
  }

  // Ends the showing of the process's modal windows and of the awaited one, on the loop's
  // thread.
  static void CloseWindows(const std::shared_ptr<Shared>& shared) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          const Shared& s = **static_cast<std::shared_ptr<Shared>*>(data);
          GList* all = gtk_window_list_toplevels();
          for (GList* it = all; it != nullptr; it = it->next) {
            GtkWindow* window = GTK_WINDOW(it->data);
            if (gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_window_get_modal(window)) {
              gtk_window_close(window);
            }
          }
          g_list_free(all);
          for (GtkWindow* window : Matching(s.title)) gtk_window_close(window);
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Shared>(shared),
        [](gpointer p) { delete static_cast<std::shared_ptr<Shared>*>(p); });
  }

  static void Act(const std::shared_ptr<Shared>& shared, const std::vector<WindowStep>& steps,
                  std::chrono::milliseconds limit) {
    const std::string seconds = std::to_string((limit.count() + 999) / 1000);
    const auto fail = [&](const std::string& what) {
      Notify(*shared, [&](Shared& s) {
        s.failure = "acting on the window titled \"" + s.title + "\": " + what;
      });
      shared->stop = true;
      CloseWindows(shared);
    };
    const auto finish = [&] {
      shared->stop = true;
      shared->done = true;
      g_main_context_wakeup(nullptr);
    };
    Watch(shared, [](Shared& s) {
      const std::vector<GtkWindow*> found = Matching(s.title);
      if (found.empty()) return false;
      const uint64_t window = platform::ui::gtk::ScreenWindowId(GTK_WIDGET(found.front()));
      Notify(s, [&](Shared& t) { t.window = window; });
      return true;
    });
    if (!WaitFor(*shared, limit, [&] { return shared->window != 0; })) {
      fail("no such window came on the screen within " + seconds + " s");
      return finish();
    }
    const std::string window = std::to_string(shared->window);
    std::vector<WindowStep> commands = {std::string("windowfocus --sync $W")};
    commands.insert(commands.end(), steps.begin(), steps.end());
    for (const WindowStep& step : commands) {
      int handled = 0;
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        handled = shared->handled;
      }
      if (const auto* wait = std::get_if<WindowHolds>(&step)) {
        Watch(shared, [holds = wait->holds](Shared& s) {
          GtkWindow* found = nullptr;
          GList* all = gtk_window_list_toplevels();
          for (GList* it = all; it != nullptr; it = it->next) {
            if (platform::ui::gtk::ScreenWindowId(GTK_WIDGET(it->data)) == s.window) {
              found = GTK_WINDOW(it->data);
            }
          }
          g_list_free(all);
          if (found == nullptr || !holds(found)) return false;
          Notify(s, [](Shared& t) { ++t.handled; });
          return true;
        });
        if (!WaitFor(*shared, limit, [&] { return shared->handled > handled; })) {
          fail("it did not come to hold that " + wait->what + " within " + seconds + " s");
          return finish();
        }
        continue;
      }
      const std::string& command = std::get<std::string>(step);
      const int status = std::system(("W=" + window + "; timeout " + seconds + " xdotool " +
                                      command + " >/dev/null 2>&1")
                                         .c_str());
      if (status != 0) {
        fail("\"xdotool " + command + "\" failed (exit status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
        return finish();
      }
      PostHandledPass(shared);
      if (!WaitFor(*shared, limit, [&] { return shared->handled > handled; })) {
        fail("its loop did not handle \"" + command + "\" within " + seconds + " s");
        return finish();
      }
    }
    Watch(shared, [](Shared& s) {
      bool shown = false;
      GList* all = gtk_window_list_toplevels();
      for (GList* it = all; it != nullptr; it = it->next) {
        GtkWidget* widget = GTK_WIDGET(it->data);
        shown |= gtk_widget_get_mapped(widget) &&
                 platform::ui::gtk::ScreenWindowId(widget) == s.window;
      }
      g_list_free(all);
      if (shown) return false;
      Notify(s, [](Shared& t) { t.gone = true; });
      return true;
    });
    if (!WaitFor(*shared, limit, [&] { return shared->gone; })) {
      fail("it was still on the screen " + seconds + " s after its last step");
    }
    finish();
  }

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace qv::testing
