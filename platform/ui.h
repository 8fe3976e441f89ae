// The UI service: message boxes and the components' windows, drawn by one backend per process.
//
// Backends: "script" for tests (answers queued, everything shown recorded, events raised by the
// test), "console" (stderr; questions on a terminal, default answers without one) and "gtk"
// (real windows). The backend is chosen once per process: by SelectUi() (or the C API in
// qv_platform.h) before first use, else by the environment variable QV_UI, else "gtk" when a
// display can be opened, else console.
// Every component loaded into the process shares it, since it lives in the platform library.
//
// Texts handed to the service are ANSI (CP936); backends convert them for the screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
  // The window the box belongs to (a Window's id), kept below it while it is open; 0 for none.
  int64_t owner = 0;
};

// The desktop as windows are placed on it, in pixels.
struct Desktop {
  int screen_width = 1366;
  int screen_height = 768;
  // The work area: the desktop without the taskbar or panels.
  int work_left = 0;
  int work_top = 0;
  int work_right = 1366;
  int work_bottom = 728;
  // What a dialog frame (borders and title bar) adds to a window's client area.
  int frame_width = 6;
  int frame_height = 29;
};

// The open-file dialog. `filter` has the system's form: "label|patterns" pairs joined by '|'
// and ended by "||", e.g. "TQK Files (*.tqk)|*.tqk|All Files (*.*)|*.*||"; `filter_index`
// counts the pairs from 1. Texts are ANSI. Without an owner the backend chooses one.
struct OpenFileRequest {
  std::string title;
  std::string filter;
  int filter_index = 1;
  std::string default_extension;  // added to a typed name without one; "" adds nothing
  std::string initial_name;
  bool must_exist = true;        // false: a typed name of a file that is not there is taken
  bool show_read_only = false;   // the "open read-only" check box
};

class Window;

// A question that a component asks through a form of its own (`form`, a window whose controls
// are set: a graphical backend draws it and returns the button that closed it). The form has
// Yes, No and Cancel buttons and a check box that keeps the answer ("do not ask again").
struct QuestionRequest {
  Window* form = nullptr;
  std::string caption;            // ANSI
  std::string text;               // ANSI, the question
  std::string check_box_control;  // the check box's name on the form
  std::string check_box_text;     // ANSI
  // What a backend that cannot ask answers, with the box clear.
  Answer default_answer = Answer::kNo;
};

struct QuestionReply {
  // kYes, kNo or kCancel as the buttons say; kNone when the form was closed by its close box.
  Answer answer = Answer::kNone;
  bool checked = false;  // the check box was ticked when the form closed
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
//
// What the graphical backend draws. The window: Caption, ClientWidth/ClientHeight (or the
// outer Width/Height), Left/Top or Position "poDesktopCenter", Color, FontName/FontHeight,
// BorderStyle "bsDialog" (fixed size), StayOnTop "1" or FormStyle "fsStayOnTop" (always on
// top), TaskbarEntry, ApplicationTitle, Owner (a window id: kept above it), AlphaBlend and
// AlphaBlendValue (opacity; a window that is fully transparent is not mapped at all) and
// AnimateWindow ("AW_BLEND ms" fades in at the next Show, "AW_BLEND AW_HIDE ms" fades out at
// the next Hide, also when the window is freed meanwhile). Controls are made by their name's
// kind: Label*, Gauge* ("Progress"), Animate* ("Active"), Button*/BitBtn* ("Click" events;
// "ModalResult", an Answer's number, ends a question's form with that answer),
// CheckBox* ("Checked", "Click" events), Bevel*, each at Left/Top/Width/Height with Caption
// ('&' marks a button's or check box's mnemonic),
// Bold, Color, WordWrap, Visible, Hint; a control first given "Navigate" is a web view filling
// the window: it reports "StatusTextChange" (the hovered link's address as the page writes
// it, "" when the pointer leaves it), "NewWindow2" (the request itself always refused) and
// "DocumentComplete" (arg "4" once a page loaded, "0" when it failed). The window's close box
// raises "Close" and leaves the window as it is. Events are delivered in order while messages
// are processed; a window freed from its own handler goes when the loop is idle.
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
  // Shows the question's form modally and returns how it was closed. A backend that cannot
  // draw the form asks through a message box with Yes, No and Cancel, and the box stays clear.
  virtual QuestionReply AskQuestion(const QuestionRequest& request);
  // Creates a hidden window for a form of the given class ("Tmain", "Tf_msginfo", ...).
  virtual std::unique_ptr<Window> NewWindow(std::string_view form_class) = 0;
  // Handles the events that are waiting and returns.
  virtual void ProcessMessages() = 0;
  // Waits until an event comes or `timeout` has passed, whichever is first, then handles the
  // events that are waiting. A backend without events of its own just waits.
  virtual void WaitMessages(std::chrono::milliseconds timeout) = 0;
  // The screen, its work area and the frame of a dialog window. Backends without a screen
  // answer with a common desktop that has its taskbar at the bottom.
  virtual Desktop GetDesktop() { return Desktop{}; }
  // Shows the modal open-file dialog: the chosen file's full path (ANSI), or nothing when the
  // user cancels. A backend without a dialog cancels.
  virtual std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request);
};

// The process's UI service, chosen on first use.
Service& Ui();
// Chooses the backend by name before first use. True when `name` is known and is the backend
// in use afterwards (choosing the backend already in use again is fine).
bool SelectUi(std::string_view name);

// Shorthand for a message box with one OK button.
void ShowNotice(std::string_view text, std::string_view caption, Icon icon);

}  // namespace qv::platform::ui
