// The notifier's one event loop: the main window's posted messages, its polling timer, the
// UI's own events and requests to end, each served as it comes. A polling cycle's requests
// run beside the loop, so messages and requests to end are served during every transfer.
// Nothing wakes the loop on a fixed beat: it waits for its sources (the window sockets, the
// UI's events, the signals) and for the one moment that Timer1 is next due.
#pragma once

#include <memory>

#include "notifier/environment.h"
#include "notifier/mainform.h"
#include "platform/event_loop.h"
#include "platform/window_messages.h"

namespace qv::notifier {

// What ConnectMainLoop hooked into the form; it unhooks it when it goes, so it must go before
// the loop and the form.
class MainLoopConnection {
 public:
  struct State;
  explicit MainLoopConnection(std::unique_ptr<State> state);
  ~MainLoopConnection();
  MainLoopConnection(const MainLoopConnection&) = delete;
  MainLoopConnection& operator=(const MainLoopConnection&) = delete;

 private:
  std::unique_ptr<State> state_;
};

// Hooks `form` to `loop`: messages of `messages` (when there is a window) go to Dispatch,
// Timer1's ticks to Timer1Timer, a request to end to the environment's ExitProcess, pop-ups
// that were destroyed are freed at the loop's next turn, and what a handler throws goes to
// the error box. The loop, the form and `messages` must outlive the connection.
[[nodiscard]] std::unique_ptr<MainLoopConnection> ConnectMainLoop(
    platform::EventLoop& loop, Environment& env, Tf_qvmsgmainform& form,
    platform::MessageWindow* messages);

}  // namespace qv::notifier
