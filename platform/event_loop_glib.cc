// The event loop on GLib's default main context, which the graphical UI's windows use too.
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <atomic>
#include <list>
#include <set>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/termination.h"

namespace qv::platform {

// Owns the GLib loop and everything its sources point at: each source added here gets a heap
// Callback or OnceCallback that holds this Impl and a handler, and the destructor removes every
// source still registered so no callback outlives it.
struct EventLoop::Impl {
  // A null context means GLib's default main context, so the loop dispatches the UI windows'
  // sources along with these; FALSE means it is not yet running.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<guint> sources;
  // Handlers live here, at stable addresses, as long as their sources.
  std::list<std::function<void()>> handlers;
  std::function<void(const std::exception&)> on_failure;
  // Points into `handlers`; WatchTermination sets it so that Run can serve a request made before
  // the loop started.
  std::function<void()>* termination = nullptr;
  // DispatchOnce erases its id before its handler runs, so this holds only timeouts that can still
  // fire or be cancelled.
  std::set<guint> once;  // calls of After that have not run yet

  // Removing a source makes GLib call its FreeCallback or FreeOnceCallback. This runs in the
  // destructor body, before the members are destroyed, so the handlers those Callbacks point to
  // still exist while the sources go.
  ~Impl() {
    for (const guint id : sources) g_source_remove(id);
    for (const guint id : once) g_source_remove(id);
    g_main_loop_unref(loop);
  }

  // std::list never moves its elements, so the returned pointer stays valid for the Impl's
  // lifetime, which is what a Callback stores.
  std::function<void()>* Keep(std::function<void()> handler) {
    handlers.push_back(std::move(handler));
    return &handlers.back();
  }

  void Call(const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      if (on_failure) on_failure(error);
    } catch (...) {
      // Nothing may cross back into the loop's C code.
    }
  }
};

namespace {

// Data for a repeating source; the handler belongs to Impl::handlers, so deleting a Callback
// leaves the handler alone, and several sources can share one handler.
struct Callback {
  EventLoop::Impl* impl;
  std::function<void()>* handler;
};

gboolean Dispatch(gpointer data) {
  auto* callback = static_cast<Callback*>(data);
  callback->impl->Call(*callback->handler);
  // The source keeps firing until ~Impl removes it.
  return G_SOURCE_CONTINUE;
}

// Adapts the fd-watch signature; the fd and the condition are ignored because the handler drains
// the window itself.
gboolean DispatchFd(gint, GIOCondition, gpointer data) { return Dispatch(data); }

void FreeCallback(gpointer data) { delete static_cast<Callback*>(data); }

// Unlike Callback, this owns its handler, which is freed along with it when the one-shot source
// goes; `id` is filled in by After once GLib has assigned it.
struct OnceCallback {
  EventLoop::Impl* impl;
  std::function<void()> handler;
  guint id = 0;
};

gboolean DispatchOnce(gpointer data) {
  auto* callback = static_cast<OnceCallback*>(data);
  // Erased before the handler runs, so a Cancel of this id from inside the handler finds nothing
  // and leaves the source being dispatched alone; returning G_SOURCE_REMOVE then destroys it and
  // frees this.
  callback->impl->once.erase(callback->id);
  callback->impl->Call(callback->handler);
  return G_SOURCE_REMOVE;
}

void FreeOnceCallback(gpointer data) { delete static_cast<OnceCallback*>(data); }

}  // namespace

EventLoop::EventLoop() : impl_(std::make_unique<Impl>()) {}

EventLoop::~EventLoop() = default;

void EventLoop::WatchMessages(MessageWindow& window,
                              std::function<void(const WindowMessage&)> handler) {
  // One readable signal on the ready handle can stand for several messages, so the handler drains
  // with zero-time waits until Wait returns none; `window` is captured by reference and must
  // outlive this EventLoop.
  auto* callback = new Callback{impl_.get(), impl_->Keep([&window, handler = std::move(handler)] {
    while (auto message = window.Wait(std::chrono::milliseconds(0))) handler(*message);
  })};
  impl_->sources.push_back(g_unix_fd_add_full(G_PRIORITY_DEFAULT, window.ReadyHandle(), G_IO_IN,
                                              DispatchFd, callback, FreeCallback));
}

void EventLoop::WatchTermination(std::function<void()> handler) {
  std::function<void()>* kept = impl_->Keep(std::move(handler));
  // Each signal gets its own source and its own Callback, but all three share the single kept
  // handler; G_PRIORITY_HIGH lets termination go ahead of default-priority sources.
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    impl_->sources.push_back(g_unix_signal_add_full(G_PRIORITY_HIGH, signal_number, Dispatch,
                                                    new Callback{impl_.get(), kept}, FreeCallback));
  }
  impl_->termination = kept;
}

void EventLoop::Every(std::chrono::milliseconds period, std::function<void()> handler) {
  auto* callback = new Callback{impl_.get(), impl_->Keep(std::move(handler))};
  // GLib takes whole milliseconds as a guint; zero or negative periods become 1, so Every(0ms)
  // fires every millisecond.
  const auto interval = static_cast<guint>(period.count() < 1 ? 1 : period.count());
  impl_->sources.push_back(
      g_timeout_add_full(G_PRIORITY_DEFAULT, interval, Dispatch, callback, FreeCallback));
}

uint32_t EventLoop::After(std::chrono::milliseconds delay, std::function<void()> handler) {
  auto* callback = new OnceCallback{impl_.get(), std::move(handler)};
  // A negative delay becomes 0: the call runs on the next iteration of the loop.
  const auto interval = static_cast<guint>(delay.count() < 0 ? 0 : delay.count());
  callback->id = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, DispatchOnce, callback,
                                    FreeOnceCallback);
  impl_->once.insert(callback->id);
  return callback->id;
}

void EventLoop::Cancel(uint32_t call) {
  // Only ids still in `once` are removed: 0, an id that has already run, one cancelled twice, or
  // an Every id (never in `once`) all return without touching GLib.
  if (call == 0 || impl_->once.erase(call) == 0) return;
  g_source_remove(call);
}

void EventLoop::OnFailure(std::function<void(const std::exception&)> handler) {
  impl_->on_failure = std::move(handler);
}

void EventLoop::Run() {
  // A request that came before GLib took the signals over.
  if (impl_->termination != nullptr && TerminationRequested()) impl_->Call(*impl_->termination);
  // Blocks until Quit calls g_main_loop_quit.
  g_main_loop_run(impl_->loop);
}

void EventLoop::Quit() { g_main_loop_quit(impl_->loop); }

// Runs `work` on a new thread while this thread keeps iterating the default context, so windows
// and sources are still served; an exception from `work` is caught there and rethrown here after
// the join.
void RunBesideLoop(const std::function<void()>& work) {
  GMainContext* context = g_main_context_default();
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // `done` is stored before the wakeup; the wakeup makes the blocking iteration return so the
    // loop condition sees true.
    done.store(true);
    g_main_context_wakeup(context);
  });
  while (!done.load()) g_main_context_iteration(context, TRUE);
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qv::platform
