// The UI service: message boxes and the components' windows, drawn by one backend per process.
//
// Backends: "script" for tests (answers queued, everything shown recorded, events raised by the
// test), "console" (stderr; questions on a terminal, default answers without one) and, later,
// "gtk". The backend is chosen once per process: by SelectUi() (or the C API in
// qv_platform.h) before first use, else by the environment variable QV_UI, else console.
// Every component loaded into the process shares it, since it lives in the platform library.
//
// Texts handed to the service are ANSI (CP936); backends convert them for the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv::platform::ui {

enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };
enum class Icon { kNone, kInformation, kWarning, kError, kQuestion };

// Answers keep the numbers of the system's dialog results so that they cross C APIs unchanged.
enum class Answer : int32_t {
  kNone = 0,
  kOk = 1,
  kCancel = 2,
  kAbort = 3,
  kRetry = 4,
  kIgnore = 5,
  kYes = 6,
  kNo = 7,
  kAll = 8,
  kNoToAll = 9,
  kYesToAll = 10,
};

struct MessageBoxRequest {
  std::string text;     // ANSI
  std::string caption;  // ANSI
  Buttons buttons = Buttons::kOk;
  Icon icon = Icon::kNone;
  // What a backend that cannot ask answers.
  Answer default_answer = Answer::kOk;
};

// Something that happened in a window: a click, a timer tick, a browser notification. `control`
// is the control's name as the form names it ("" for the window itself).
struct Event {
  std::string control;
  std::string name;  // "Click", "Timer", "Close", ...
  std::string arg;   // event-specific text (ANSI), may be empty
};
using EventHandler = std::function<void(const Event&)>;

// A top-level window of a component. It is created hidden; its controls are addressed by name
// and their state is a set of text properties ("Caption", "Visible", "Position", "Left", ...),
// which the backend draws; a gauge's percentage is its "Progress" property (0 to 100), the
// one property the console backend draws, as a bar. Windows hold no logic: the forms that own
// them do.
class Window {
 public:
  virtual ~Window() = default;
  // Process-unique number of the window, used by the scripted backend's records.
  virtual int32_t id() const = 0;
  // Sets one property of a control ("" names the window itself). Values are ANSI text.
  virtual void Set(std::string_view control, std::string_view property,
                   std::string_view value) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The handler receives the window's events while messages are processed. Replaces any
  // earlier handler; an empty handler drops events.
  virtual void SetEventHandler(EventHandler handler) = 0;
};

class Service {
 public:
  virtual ~Service() = default;
  // "script", "console" or "gtk".
  virtual std::string_view name() const = 0;
  // Shows a modal message box and returns the user's answer.
  virtual Answer ShowMessage(const MessageBoxRequest& request) = 0;
  // Creates a hidden window for a form of the given class ("Tmain", "Tf_msginfo", ...).
  virtual std::unique_ptr<Window> NewWindow(std::string_view form_class) = 0;
  // Handles the events that are waiting and returns.
  virtual void ProcessMessages() = 0;
};

// The process's UI service, chosen on first use.
Service& Ui();
// Chooses the backend by name before first use. True when `name` is known and is the backend
// in use afterwards (choosing the backend already in use again is fine).
bool SelectUi(std::string_view name);

// Shorthand for a message box with one OK button.
void ShowNotice(std::string_view text, std::string_view caption, Icon icon);

}  // namespace qv::platform::ui
