// Messages posted to a top-level window of another process of the same user, found by its
// window class and caption. A posted message is three 32-bit integers; posting never waits for
// the receiver. The receiving side is a MessageWindow, which the window's owner opens and reads
// from its main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace qv::platform {

struct WindowMessage {
  int32_t message = 0;
  int32_t wparam = 0;
  int32_t lparam = 0;
};

// The receiving end of one window. Messages from a process of another user are dropped.
class MessageWindow {
 public:
  virtual ~MessageWindow() = default;
  // Waits up to `timeout` for the next message; none when the time passed first.
  virtual std::optional<WindowMessage> Wait(std::chrono::milliseconds timeout) = 0;
  // The OS handle that becomes readable when a message may be waiting, for the platform's
  // event loop.
  virtual int ReadyHandle() const = 0;
};

// Makes the window of class `form_class` with the caption `caption` (both ANSI) reachable,
// replacing what a process that ended left behind. Throws OsError.
std::unique_ptr<MessageWindow> OpenMessageWindow(std::string_view form_class,
                                                 std::string_view caption);

// Posts a message to the window of class `form_class` and caption `caption`. False when no
// such window can be found.
bool PostWindowMessage(std::string_view form_class, std::string_view caption,
                       const WindowMessage& message);

}  // namespace qv::platform
