// The event loop on Windows: the thread's message queue (the windows' own messages and those
// posted to a MessageWindow), the termination event, the loop's quit event and, while a
// handler waits in RunBesideLoop, the worker's completion, all waited for at once with
// MsgWaitForMultipleObjectsEx. The wait ends at the next due timer and at nothing else: no
// fixed tick wakes the loop.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/termination.h"
#include "platform/termination_win32.h"
#include "platform/wait_time.h"

namespace qv::platform {

using Clock = std::chrono::steady_clock;

// All sources are polled by Turn on the owning thread; timers and watches live in lists so
// references stay valid while a handler adds new entries.
struct EventLoop::Impl {
  struct Timer {
    uint32_t id = 0;
    Clock::time_point due;
    std::chrono::milliseconds period{0};  // 0 for a call of After
    std::function<void()> handler;
    // Set while the handler runs; a nested Turn (from RunBesideLoop inside that handler) skips the
    // timer and does not erase it.
    bool running = false;
    bool cancelled = false;
  };
  struct Watch {
    MessageWindow* window;
    std::function<void(const WindowMessage&)> handler;
    bool running = false;
  };

  // Manual-reset and initially unsignalled; Quit sets it, and Run resets it on entry, so a Quit
  // made before Run is discarded.
  HANDLE quit_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::list<Timer> timers;  // stable addresses while handlers run
  std::list<Watch> watches;
  std::function<void()> termination;
  bool termination_running = false;
  // Once served, the termination handler never runs again and Turn stops waiting on the
  // termination event.
  bool termination_served = false;
  std::function<void(const std::exception&)> on_failure;
  // Shared id counter for Every and After; After skips 0 on wraparound because Cancel treats 0 as
  // no call.
  uint32_t last_id = 0;

  ~Impl() {
    if (quit_event != nullptr) ::CloseHandle(quit_event);
  }

  void Call(const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      if (on_failure) on_failure(error);
    } catch (...) {
      // Nothing may leave the loop.
    }
  }

  bool QuitRequested() const { return ::WaitForSingleObject(quit_event, 0) == WAIT_OBJECT_0; }

  // Waits for the first of the sources (and `extra`, when given), then serves what is ready.
  // Returns true when `extra` was signalled.
  bool Turn(HANDLE extra) {
    // Wait order is quit event, then the termination event if still needed, then `extra`; the wait
    // result indexes this vector, e.g. with all three present, result WAIT_OBJECT_0+2 means
    // `extra`, and WAIT_OBJECT_0+3 means queued messages.
    std::vector<HANDLE> handles{quit_event};
    if (termination && !termination_served) handles.push_back(win32::TerminationEvent());
    if (extra != nullptr) handles.push_back(extra);
    const DWORD result = ::MsgWaitForMultipleObjectsEx(
        static_cast<DWORD>(handles.size()), handles.data(), NextTimeout(), QS_ALLINPUT,
        MWMO_INPUTAVAILABLE);
    // Whatever woke the wait, every kind of source is checked, so one Turn can serve messages,
    // watches, termination and timers together.
    PumpMessages();
    ServeWatches();
    ServeTermination();
    ServeTimers();
    return extra != nullptr && result < WAIT_OBJECT_0 + handles.size() &&
           handles[result - WAIT_OBJECT_0] == extra;
  }

  // Milliseconds until the nearest due timer: timers due in 30 ms and 5 ms give 5, an overdue one
  // gives 0, and no eligible timer gives INFINITE.
  DWORD NextTimeout() const {
    const Clock::time_point now = Clock::now();
    DWORD timeout = INFINITE;
    for (const Timer& t : timers) {
      if (t.running || t.cancelled) continue;
      const int left = WaitMilliseconds(now, t.due);
      timeout = std::min<DWORD>(timeout, static_cast<DWORD>(std::max(left, 0)));
    }
    return timeout;
  }

  // Static so that RunBesideLoop can pump messages when no loop runs on this thread.
  static void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  void ServeWatches() {
    for (Watch& w : watches) {
      // A watch whose handler is already running further up the stack is skipped, so a nested Turn
      // does not re-enter it.
      if (w.running) continue;
      w.running = true;
      Call([&w] {
        while (auto message = w.window->Wait(std::chrono::milliseconds(0))) w.handler(*message);
      });
      w.running = false;
    }
  }

  void ServeTermination() {
    if (!termination || termination_running || termination_served || !TerminationRequested()) {
      return;
    }
    // Marked served before the call, so a nested Turn inside the handler cannot start it a second
    // time.
    termination_served = true;
    termination_running = true;
    Call(termination);
    termination_running = false;
  }

  void ServeTimers() {
    const Clock::time_point now = Clock::now();
    for (auto it = timers.begin(); it != timers.end();) {
      Timer& t = *it;
      if (!t.running && !t.cancelled && t.due <= now) {
        t.running = true;
        Call(t.handler);
        t.running = false;
        if (t.period.count() > 0) {
          // No catching up after a late run: with period 100 ms and due at 0, a handler finishing
          // at 350 ms gives the next due at 350 ms (not 100), so it fires once on the next Turn
          // rather than three times.
          t.due = std::max(t.due + t.period, Clock::now());
        } else {
          t.cancelled = true;
        }
      }
      // A cancelled timer whose handler is still running in an outer frame stays in the list; that
      // outer ServeTimers erases it once the handler returns.
      if (t.cancelled && !t.running) {
        it = timers.erase(it);
      } else {
        ++it;
      }
    }
  }
};

namespace {
// The loop that runs on this thread, for RunBesideLoop.
thread_local EventLoop::Impl* g_running = nullptr;
}  // namespace

EventLoop::EventLoop() : impl_(std::make_unique<Impl>()) {}

EventLoop::~EventLoop() = default;

void EventLoop::WatchMessages(MessageWindow& window,
                              std::function<void(const WindowMessage&)> handler) {
  impl_->watches.push_back(Impl::Watch{&window, std::move(handler)});
}

void EventLoop::WatchTermination(std::function<void()> handler) {
  impl_->termination = std::move(handler);
}

void EventLoop::Every(std::chrono::milliseconds period, std::function<void()> handler) {
  Impl::Timer t;
  t.id = ++impl_->last_id;
  // Periods below 1 ms become 1 ms; the first run is one period from now.
  t.period = std::max(period, std::chrono::milliseconds(1));
  t.due = Clock::now() + t.period;
  t.handler = std::move(handler);
  impl_->timers.push_back(std::move(t));
}

uint32_t EventLoop::After(std::chrono::milliseconds delay, std::function<void()> handler) {
  Impl::Timer t;
  t.id = ++impl_->last_id;
  // After 2^32-1 ids the increment wraps to 0; one more step makes the id 1.
  if (t.id == 0) t.id = ++impl_->last_id;
  t.due = Clock::now() + std::max(delay, std::chrono::milliseconds(0));
  t.handler = std::move(handler);
  impl_->timers.push_back(std::move(t));
  return impl_->timers.back().id;
}

// Only one-shot timers are marked (Every timers have a positive period); ServeTimers erases them,
// and an id already run or erased matches nothing.
void EventLoop::Cancel(uint32_t call) {
  if (call == 0) return;
  for (Impl::Timer& t : impl_->timers) {
    if (t.id == call && t.period.count() == 0) t.cancelled = true;
  }
}

void EventLoop::OnFailure(std::function<void(const std::exception&)> handler) {
  impl_->on_failure = std::move(handler);
}

void EventLoop::Run() {
  // Saved and restored so a nested Run on the same thread gives RunBesideLoop the inner loop while
  // it runs and the outer one afterwards.
  Impl* const outer = g_running;
  g_running = impl_.get();
  ::ResetEvent(impl_->quit_event);
  // Serves a termination requested before Run, before the first wait.
  impl_->ServeTermination();
  while (!impl_->QuitRequested()) impl_->Turn(nullptr);
  g_running = outer;
}

void EventLoop::Quit() { ::SetEvent(impl_->quit_event); }

void RunBesideLoop(const std::function<void()>& work) {
  // Manual-reset, so once set it stays signalled for both the wait and the loop's check.
  const HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (done == nullptr) {
    // Here an exception from `work` reaches the caller directly.
    work();  // nothing to wait on: the work runs here
    return;
  }
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    ::SetEvent(done);
  });
  // With a loop on this thread, Turn keeps its timers, watches and termination served while
  // waiting; without one, only messages are pumped.
  EventLoop::Impl* const loop = g_running;
  // Turn can return for events other than `done`, so the loop checks the event itself instead of
  // using Turn's result.
  while (::WaitForSingleObject(done, 0) != WAIT_OBJECT_0) {
    if (loop != nullptr) {
      loop->Turn(done);
    } else {
      ::MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      EventLoop::Impl::PumpMessages();
    }
  }
  worker.join();
  ::CloseHandle(done);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qv::platform
