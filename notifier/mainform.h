// The main window (form Tf_qvmsgmainform): it shows the list page in its browser control
// `wb`, runs the polling cycle on its timer `Timer1`, turns clicks on the page's links into the
// pop-up, and handles the program's window messages (the application-wide message hook and
// the close request). Invisible in background mode until a hand-over makes it the user's.
//
// What the window asks of the UI backend. Properties of the window ("" control):
// ApplicationTitle, Caption, ClientWidth, ClientHeight, Position, Color, AlphaBlend ("1"/"0"),
// AlphaBlendValue (0..255), TaskbarEntry ("1"/"0"), FormStyle ("fsStayOnTop"); of "wb":
// Navigate (a file path or address). Events it takes: "wb" StatusTextChange (arg: the text,
// the hovered link's address), "wb" NewWindow2 (always refused: the backend opens no window
// of its own), "" Close (the user's close request).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "notifier/environment.h"
#include "notifier/global.h"
#include "notifier/msginfo.h"
#include "notifier/timer.h"
#include "platform/window_messages.h"

namespace qv::notifier {

class Tf_qvmsgmainform {
 public:
  inline static constexpr int kClientWidth = 326;
  inline static constexpr int kClientHeight = 316;
  inline static constexpr std::chrono::milliseconds kPollInterval{600000};

  struct Options {
    std::string server_base;  // MsgServerBase, an HTTP address ending in "/"
    std::chrono::milliseconds poll_interval = kPollInterval;
  };

  // Creates the window (hidden) and builds the list page; a page that cannot be built is
  // reported in the error box and the window is created all the same.
  Tf_qvmsgmainform(Environment& env, AppState& state, Options options);
  ~Tf_qvmsgmainform();

  // The show step: makes the window the user's in user mode, keeps it invisible and off the
  // taskbar in background mode, and arms the polling timer for a first tick at once.
  void FormShow();

  // Handles one message taken from the queue: the hook first, then the window's own handling.
  void Dispatch(const platform::WindowMessage& message);
  void ApplicationEvents1Message(const platform::WindowMessage& message);
  void WMClose();

  // One polling cycle. Failures are absorbed; nothing stops the timer.
  void Timer1Timer();

  // Rebuilds the list page and shows it in `wb`. Throws when it cannot be written.
  void BuildMsgPage();

  void wbStatusTextChange(const std::string& text);
  void wbNewWindow2();

  Timer& Timer1() { return timer1_; }
  MsgInfoPopups& popups() { return popups_; }
  const std::string& LastStatusText() const { return last_status_text_; }
  int32_t window_id() const { return window_->id(); }

 private:
  void OnEvent(const platform::ui::Event& event);
  void ShowStep();

  Environment& env_;
  AppState& state_;
  Options options_;
  std::unique_ptr<platform::ui::Window> window_;
  Timer timer1_;
  std::string last_status_text_;
  MsgInfoPopups popups_;
};

}  // namespace qv::notifier
