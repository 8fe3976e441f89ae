// Inside the GTK backend: the windows it made, what tests may read back from them, and the
// pieces its files share. Nothing outside platform/ and the backend's own tests includes it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/ui.h"

namespace qv::platform::ui::gtk {

// Where a control sits in its window's client area, and where the text it draws lies: for a
// label the whole text as it would be laid out (wider or taller than the box when the box cuts
// it), for a gauge its percentage.
struct ControlBox {
  int left = 0, top = 0, width = 0, height = 0;
  int text_left = 0, text_top = 0, text_width = 0, text_height = 0;
  bool ellipsized = false;  // the text ends in "..." where it does not fit
};

// What a test can read back from a window of the backend. Size, place and states are read
// from the X server and the window manager, not from what the backend was asked to do.
struct WindowState {
  std::string form_class;
  std::string title;  // UTF-8
  bool mapped = false;
  bool on_screen = false;  // viewable on the X server (in its frame, if it has one)
  double opacity = 1.0;
  bool keep_above = false;            // _NET_WM_STATE holds _NET_WM_STATE_ABOVE
  int x = 0, y = 0;                   // the outer top-left corner (root coordinates)
  int client_width = 0, client_height = 0;  // the window's size on the X server
  // The window with the frame that the window manager drew around it (the window itself
  // without one).
  int outer_width = 0, outer_height = 0;
  // What the window manager lets the user do (_NET_WM_ALLOWED_ACTIONS without its prefix:
  // "RESIZE", "MAXIMIZE_HORZ", "MINIMIZE", ...); empty without a window manager.
  std::set<std::string> allowed_actions;
  std::string focus;           // the control with the keyboard focus, "" for none
  std::string default_button;  // the control that Enter presses, "" for none
  std::string web_uri;                // the address the window's web view shows, if any
  // Each control's text as drawn (a gauge's "NN%"), "" for a hidden control.
  std::map<std::string, std::string> controls;
  std::map<std::string, ControlBox> boxes;  // the visible controls
};

// The state of the window `id` made by the GTK backend of this process; none when it is gone.
std::optional<WindowState> Inspect(int32_t id);

// The newest live window of a form class, or 0.
int32_t FindFormWindow(std::string_view form_class);

// Asks window `id` to close as its close box does.
void RequestClose(int32_t id);

// Saves what the top-level window `id` (or, with id 0, the one titled `title`, UTF-8) shows as
// a PNG file. False when there is no such window on the screen.
bool Snapshot(int32_t id, const std::string& title, const std::string& png_path);

// Runs `script` in the web view of window `id` and returns its result as text (for tests:
// where a link is on the screen). Empty on failure.
std::string EvaluateInWebView(int32_t id, const std::string& script);

// --- Shared by the backend's files ------------------------------------------------------------

// A new hidden window of a form class.
std::unique_ptr<Window> NewFormWindow(std::string_view form_class);

// The GtkWindow of one of the backend's windows, for owners of boxes and dialogs; null when
// there is none.
GtkWindow* ToplevelOf(int64_t window_id);

// The web view of window `id`, or null.
GtkWidget* WebViewOf(int32_t id);

// Text for the screen (UTF-8) from ANSI.
std::string Screen(std::string_view ansi);

// A web view control; `raise` delivers its events (name, arg) to the window.
using RaiseEvent = std::function<void(const std::string& name, const std::string& arg)>;
GtkWidget* NewWebView(const RaiseEvent& raise);
// Navigates to a file path or an address (ANSI); "" stops the page and shows a blank one.
void NavigateWebView(GtkWidget* view, std::string_view target);
std::string WebViewUri(GtkWidget* view);

// What the window manager's frame adds to a fixed-size dialog window's client area, asked of
// the window manager for a window of that kind before it is shown; 0 x 0 without one.
struct FrameSize {
  int width = 0, height = 0;
};
FrameSize DialogFrame();

// The X window of a realized top-level widget (for xdotool), 0 for none.
uint64_t ScreenWindowId(GtkWidget* toplevel);

// The work area as the window manager states it (_NET_WORKAREA, read from the server, not from
// GDK's copy, which it renews only now and then); none without a window manager.
std::optional<GdkRectangle> WorkArea();

// Whether a window manager runs on the display (it names its check window on the root).
bool WindowManagerRunning();

// Reads what the X server and the window manager hold of a top-level window into `state`:
// its size, outer place and size, "always on top" and the allowed actions.
void ReadScreenState(GtkWidget* toplevel, WindowState& state);

// Message boxes drawn with GTK.
Answer RunMessageBox(const MessageBoxRequest& request);

// The open-file dialog drawn with GTK: the chosen file's path (ANSI) or none when cancelled.
std::optional<std::string> RunFileChooser(const OpenFileRequest& request);

// Shows the question's form (one of the backend's windows) modally and returns how it was
// closed; none when the form is not a window of this backend.
std::optional<QuestionReply> RunQuestionForm(const QuestionRequest& request);

}  // namespace qv::platform::ui::gtk
