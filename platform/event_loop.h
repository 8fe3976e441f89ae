// The program's event loop on its main thread: one loop that serves the windows' own events,
// the messages posted to a MessageWindow, timers and requests from outside to end (on POSIX:
// SIGTERM, SIGHUP, SIGINT), each as a source of its own. A handler is never entered again
// while it runs; while a handler waits for work done off the loop (RunBesideLoop), every other
// source goes on being served, so a long transfer never keeps a message or a request to end
// waiting.
//
// Handlers run on the thread that runs the loop. An exception that leaves a handler goes to
// the loop's failure handler (set with OnFailure); the loop goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/window_messages.h"

namespace qv::platform {

class EventLoop {
 public:
  EventLoop();
  ~EventLoop();  // removes the loop's sources
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Calls `handler` for each message that arrives at `window`, in order. `window` must outlive
  // the loop.
  void WatchMessages(MessageWindow& window, std::function<void(const WindowMessage&)> handler);
  // Calls `handler` when a request to end arrives. A request that came before, while only
  // WatchTerminationRequests was watching, is handled at the loop's first turn.
  void WatchTermination(std::function<void()> handler);
  // Calls `handler` every `period` while the loop runs.
  void Every(std::chrono::milliseconds period, std::function<void()> handler);
  // Calls `handler` once, `delay` from now (at the loop's next turn for zero), unless
  // cancelled first. Returns a number that names the call for Cancel; never 0.
  uint32_t After(std::chrono::milliseconds delay, std::function<void()> handler);
  // Cancels a call of After that has not run yet. 0 and calls that ran already are ignored.
  void Cancel(uint32_t call);
  // Receives what a handler threw.
  void OnFailure(std::function<void(const std::exception&)> handler);

  // Serves the sources until Quit() (callable from any thread).
  void Run();
  void Quit();

  struct Impl;  // the loop's state, known only to its implementation

 private:
  std::unique_ptr<Impl> impl_;
};

// Runs `work` on a worker thread and returns when it is done, rethrowing what it threw.
// Meanwhile the calling thread serves the event loop (every source but the one whose handler
// is waiting here). Called outside a running loop, it serves the pending events all the same.
void RunBesideLoop(const std::function<void()>& work);

}  // namespace qv::platform
