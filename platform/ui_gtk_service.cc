// The graphical UI backend: GTK windows and message boxes on the display the process can open.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/ui.h"
#include "platform/ui_gtk.h"

namespace qv::platform::ui {
namespace {

class GtkUi : public Service {
 public:
  std::string_view name() const override { return "gtk"; }

  Answer ShowMessage(const MessageBoxRequest& request) override {
    return gtk::RunMessageBox(request);
  }

  QuestionReply AskQuestion(const QuestionRequest& request) override {
    if (auto reply = gtk::RunQuestionForm(request)) return *reply;
    return Service::AskQuestion(request);
  }

  std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request) override {
    return gtk::RunFileChooser(request);
  }

  std::unique_ptr<Window> NewWindow(std::string_view form_class) override {
    return gtk::NewFormWindow(form_class);
  }

  void ProcessMessages() override {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  void WaitMessages(std::chrono::milliseconds timeout) override {
    // One blocking turn of the loop ends at the first source that is ready: an event, a
    // timer of the windows, or the time-out's own source.
    bool timed_out = false;
    const guint timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<int64_t>(timeout.count(), 0)),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timed_out, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) g_source_remove(timer);
    ProcessMessages();
  }

  Desktop GetDesktop() override {
    Desktop desktop;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return desktop;
    GdkRectangle screen{}, work{};
    gdk_monitor_get_geometry(monitor, &screen);
    gdk_monitor_get_workarea(monitor, &work);
    if (const std::optional<GdkRectangle> stated = gtk::WorkArea()) work = *stated;
    desktop.screen_width = screen.width;
    desktop.screen_height = screen.height;
    desktop.work_left = work.x;
    desktop.work_top = work.y;
    desktop.work_right = work.x + work.width;
    desktop.work_bottom = work.y + work.height;
    // GTK sizes a window by its client area; the window manager's frame, if there is one, is
    // drawn around it.
    const gtk::FrameSize frame = gtk::DialogFrame();
    desktop.frame_width = frame.width;
    desktop.frame_height = frame.height;
    return desktop;
  }
};

}  // namespace

}  // namespace qv::platform::ui

// The entry the platform library looks up when it loads this one: a new backend, owned by the
// caller, or null when GTK cannot open the display.
extern "C" qv::platform::ui::Service* qv_platform_new_gtk_ui() {
  // The web engine's own memory watch in this process reads the system's memory tables one byte
  // a call every few seconds, which alone keeps an idle window from sleeping; the engine's page
  // process keeps its own watch on its memory. Set before any web view exists, unless chosen.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return new qv::platform::ui::GtkUi();
}

namespace qv::platform::ui {

namespace gtk {

std::string EvaluateInWebView(int32_t id, const std::string& script) {
  GtkWidget* view = WebViewOf(id);
  if (view == nullptr) return "";
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* async, gpointer data) {
        auto* r = static_cast<Result*>(data);
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), async, nullptr);
        if (value != nullptr) {
          char* text = jsc_value_to_string(value);
          r->text = text != nullptr ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        r->done = true;
      },
      &result);
  while (!result.done) g_main_context_iteration(nullptr, TRUE);
  return result.text;
}

}  // namespace gtk
}  // namespace qv::platform::ui
