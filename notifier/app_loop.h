// The notifier's one event loop: the main window's posted messages, its polling timer, the
// UI's own events and requests to end, each served as it comes. A polling cycle's requests
// run beside the loop, so messages and requests to end are served during every transfer.
#pragma once

#include <chrono>

#include "notifier/environment.h"
#include "notifier/mainform.h"
#include "platform/event_loop.h"
#include "platform/window_messages.h"

namespace qv::notifier {

// How often the loop looks at the timer, the UI's queued events and the pop-ups to free.
inline constexpr std::chrono::milliseconds kLoopTurn{20};

// Hooks `form` to `loop`: messages of `messages` (when there is a window) go to Dispatch,
// Timer1's ticks to Timer1Timer, a request to end to the environment's ExitProcess, and what
// a handler throws to the error box. Both must outlive the loop's run.
void ConnectMainLoop(platform::EventLoop& loop, Environment& env, Tf_qvmsgmainform& form,
                     platform::MessageWindow* messages);

}  // namespace qv::notifier
