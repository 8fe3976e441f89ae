// A form's window drawn with GTK: a container exactly the size of the client area holding the
// controls that the form names (ui_gtk_controls.cc draws them), the window's own properties
// (size, place, opacity with timed fades, always on top, the button that Enter presses) and its
// events, delivered in order from an idle callback so that a handler may free the window that
// raised the event.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/ui_gtk.h"
#include "platform/ui_gtk_controls.h"

namespace qv::platform::ui::gtk {
namespace {

// Ids come from this counter, so the first window gets 1 and no live window ever has id 0, which
// FindFormWindow returns for "none". The registry maps each id to its live window and is ordered
// by id, so later windows sort last.
int32_t g_last_id = 0;
class FormWindow;
std::map<int32_t, FormWindow*>& Registry() {
  static std::map<int32_t, FormWindow*> windows;
  return windows;
}

// Copies to a std::string because atoi needs a terminated string. Text that does not start with a
// number gives 0, and leading digits are kept: "12px" gives 12.
int ToInt(std::string_view value) { return std::atoi(std::string(value).c_str()); }

// The animation of a fade: opacity from `from` to `to` over `duration`.
struct Fade {
  // The timer callback moves opacity from `from` to `to` between `start` and `start + duration`.
  // `source` is the GLib timeout id, and 0 means no fade is running. `hide_at_end` marks a
  // fade-out, whose window is hidden when it ends.
  double from = 0, to = 1;
  std::chrono::steady_clock::time_point start;
  std::chrono::milliseconds duration{0};
  bool hide_at_end = false;
  guint source = 0;
};

// One GTK toplevel per form. Its controls are made on the first property set on their name, and
// its events are queued and delivered later from an idle callback. alive_ is shared with every
// deferred callback, so none of them touches the object after the destructor has run.
class FormWindow : public Window {
 public:
  explicit FormWindow(std::string_view form_class)
      : id_(++g_last_id), form_class_(form_class), alive_(std::make_shared<bool>(true)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The form holds its own reference, so the widget can outlive gtk_widget_destroy until the
    // idle callback or the detached fade releases it.
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), "");
    // A layout is as large as it is asked to be, whatever its children need: the client area
    // keeps the form's size.
    fixed_ = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window_), fixed_);
    gtk_widget_show(fixed_);
    // Connected with `this` as data, so the destructor can cut it off with
    // g_signal_handlers_disconnect_by_data.
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    Registry()[id_] = this;
  }

  // Order matters here. The window leaves the registry first, so Inspect and ToplevelOf stop
  // finding it. Clearing *alive_ makes queued dispatches, web view events and a running RunModal
  // see it is gone. Quitting the modal loop lets RunModal return.
  ~FormWindow() override {
    Registry().erase(id_);
    *alive_ = false;
    if (modal_loop_ != nullptr) g_main_loop_quit(modal_loop_);
    g_signal_handlers_disconnect_by_data(window_, this);
    for (auto& [name, control] : controls_) {
      if (control.kind == Kind::kWebView) g_signal_handlers_disconnect_by_data(control.widget, this);
    }
    GtkWidget* window = window_;
    // A fade-out keeps running on a detached timer that owns a copy of the fade. The form's own
    // timer is removed first, because FadeStep would read the freed object.
    if (fade_.source != 0 && fade_.hide_at_end) {
      // A fade-out under way finishes on its own; the window goes with its end.
      g_source_remove(fade_.source);
      StartDetachedFadeOut(window, fade_);
      return;
    }
    // Any other fade, such as a fade-in, is simply dropped, and the window disappears at once.
    if (fade_.source != 0) g_source_remove(fade_.source);
    gtk_widget_hide(window);
    // Freed when idle: the window may be in the middle of one of its own signals.
    g_idle_add(
        [](gpointer data) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(data));
          g_object_unref(data);
          return G_SOURCE_REMOVE;
        },
        window);
  }

  int32_t id() const override { return id_; }

  // An empty control name addresses the window itself; any other name addresses the control of
  // that name, which is created if it does not exist yet.
  void Set(std::string_view control, std::string_view property, std::string_view value) override {
    if (control.empty()) {
      SetOwn(property, value);
    } else {
      SetControl(control, property, value);
    }
  }

  void Show() override {
    shown_ = true;
    // The window is centred before it is mapped, so it does not show first at its old place.
    if (centred_) Centre();
    // A pending fade-in is used by one Show only. Map is called directly because UpdateMapping
    // would keep a window whose target opacity is 0 unmapped before the fade has started.
    if (pending_fade_in_.count() > 0) {
      const std::chrono::milliseconds duration = pending_fade_in_;
      pending_fade_in_ = std::chrono::milliseconds(0);
      SetOpacity(0);
      Map();
      StartFade(0, TargetOpacity(), duration, false);
      return;
    }
    // With no fade pending, a window whose target opacity is 0 stays unmapped.
    UpdateMapping();
  }

  void Hide() override {
    shown_ = false;
    // A fade-out needs a mapped window; otherwise the pending duration is kept, any fade-in is
    // stopped and the window is hidden at once.
    if (pending_fade_out_.count() > 0 && gtk_widget_get_mapped(window_)) {
      const std::chrono::milliseconds duration = pending_fade_out_;
      pending_fade_out_ = std::chrono::milliseconds(0);
      // The fade starts from the current opacity, so a half-finished fade-in turns back smoothly.
      StartFade(gtk_widget_get_opacity(window_), 0, duration, true);
      return;
    }
    StopFade();
    gtk_widget_hide(window_);
  }

  void SetEventHandler(EventHandler handler) override { handler_ = std::move(handler); }

  WindowState State() const {
    WindowState state;
    state.form_class = form_class_;
    state.title = gtk_window_get_title(GTK_WINDOW(window_)) != nullptr
                      ? gtk_window_get_title(GTK_WINDOW(window_))
                      : "";
    state.mapped = gtk_widget_get_mapped(window_);
    state.opacity = gtk_widget_get_opacity(window_);
    // Before the window is realized there is no screen position to read, so the last Left/Top
    // asked for is reported.
    if (gtk_widget_get_realized(window_)) {
      ReadScreenState(window_, state);
    } else {
      state.x = left_;
      state.y = top_;
    }
    if (GtkWidget* view = WebView()) state.web_uri = WebViewUri(view);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    GtkWidget* default_widget = gtk_window_get_default_widget(GTK_WINDOW(window_));
    for (const auto& [name, c] : controls_) {
      state.controls[name] = DrawnText(c);
      // Boxes are measured only for visible controls of a mapped window.
      if (c.visible && state.mapped) state.boxes[name] = MeasureControl(c, window_);
      // Focus and default are matched against `widget`, not `outer`, so a control whose outer
      // container holds the focus is not reported.
      if (focus != nullptr && focus == c.widget) state.focus = name;
      if (default_widget != nullptr && default_widget == c.widget) state.default_button = name;
    }
    return state;
  }

  // Shows the window modally until one of its buttons with a modal result or its close box
  // (Escape clicks the button that cancels) ends it; then it is hidden again.
  QuestionReply RunModal(std::string_view check_box) {
    // A copy on the stack, because a handler run inside the loop may free `this`.
    const std::shared_ptr<bool> alive = alive_;
    // The loop runs on the default context, so queued events, fades and web view signals go on
    // while the form waits.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // EndModal and the destructor quit the loop through this pointer.
    modal_loop_ = loop;
    modal_answer_ = Answer::kNone;
    const gulong key_handler =
        g_signal_connect(window_, "key-press-event", G_CALLBACK(OnModalKey), this);
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    // The focus starts on the button that Enter presses, as a dialog's does.
    if (GtkWidget* button = gtk_window_get_default_widget(GTK_WINDOW(window_))) {
      gtk_window_set_focus(GTK_WINDOW(window_), button);
    }
    Show();
    gtk_window_present(GTK_WINDOW(window_));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    QuestionReply reply;
    // Members are touched only after this check; if the window was freed, the reply keeps its
    // defaults.
    if (!*alive) return reply;  // freed by a handler meanwhile: as if closed
    modal_loop_ = nullptr;
    g_signal_handler_disconnect(window_, key_handler);
    gtk_window_set_modal(GTK_WINDOW(window_), FALSE);
    // Hide may run a pending fade-out.
    Hide();
    reply.answer = modal_answer_;
    // The check box is read only if the named control exists and is a check box; any other name
    // leaves `checked` at its default.
    const auto box = controls_.find(std::string(check_box));
    if (box != controls_.end() && box->second.kind == Kind::kCheckBox) {
      reply.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box->second.widget));
    }
    return reply;
  }

  const std::string& form_class() const { return form_class_; }
  GtkWindow* toplevel() const { return GTK_WINDOW(window_); }
  // Controls are ordered by name, so with several web views the one whose name sorts first is
  // returned.
  GtkWidget* WebView() const {
    for (const auto& [name, control] : controls_) {
      if (control.kind == Kind::kWebView) return control.widget;
    }
    return nullptr;
  }

 private:
  // --- The window's own properties --------------------------------------------------------

  void SetOwn(std::string_view property, std::string_view value) {
    GtkWindow* window = GTK_WINDOW(window_);
    if (property == "Caption") {
      gtk_window_set_title(window, Screen(value).c_str());
    } else if (property == "ApplicationTitle") {
      g_set_application_name(Screen(value).c_str());
    } else if (property == "ClientWidth") {
      client_width_ = ToInt(value);
      Resize();
    } else if (property == "ClientHeight") {
      client_height_ = ToInt(value);
      Resize();
    } else if (property == "Width" || property == "Height") {
      const Desktop desktop = DesktopNow();
      // Outer sizes include the frame: Width 400 with a frame width of 8 gives a client width of
      // 392.
      if (property == "Width") client_width_ = ToInt(value) - desktop.frame_width;
      if (property == "Height") client_height_ = ToInt(value) - desktop.frame_height;
      Resize();
    } else if (property == "Left") {
      left_ = ToInt(value);
      // Left and Top move the window together, using the stored value of the other one.
      gtk_window_move(window, left_, top_);
    } else if (property == "Top") {
      top_ = ToInt(value);
      gtk_window_move(window, left_, top_);
    } else if (property == "Position") {
      // Any other value turns centring off.
      centred_ = value == "poDesktopCenter" || value == "poScreenCenter";
      if (centred_ && shown_) Centre();
    } else if (property == "Color") {
      // Only plain decimal colour numbers are applied. The named system colours and empty text
      // leave the current background as it is; they do not restore the theme's.
      if (value != "clWindow" && value != "clBtnFace" && !value.empty() &&
          value.find_first_not_of("0123456789") == std::string_view::npos) {
        ApplyCss(window_, "window { background-color: " + CssColour(value) + "; }");
      }
    } else if (property == "FontName") {
      font_.name = Screen(value);
      RestyleControls();
    } else if (property == "FontHeight") {
      // Negative font heights count as pixels too: -12 gives 12.
      font_.pixels = std::abs(ToInt(value));
      RestyleControls();
    } else if (property == "BorderStyle") {
      // Only bsDialog has an effect, and nothing undoes it.
      if (value == "bsDialog") {
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
      }
    } else if (property == "StayOnTop" || property == "FormStyle") {
      // Any other value clears keep-above.
      keep_above_ = value == "1" || value == "fsStayOnTop";
      gtk_window_set_keep_above(window, keep_above_);
    } else if (property == "TaskbarEntry") {
      gtk_window_set_skip_taskbar_hint(window, value == "0");
    } else if (property == "Owner") {
      // The owner is looked up by form window id. An unknown id, 0, or the window itself is
      // ignored.
      if (GtkWindow* owner = ToplevelOf(ToInt(value)); owner != nullptr && owner != window) {
        gtk_window_set_transient_for(window, owner);
      }
    } else if (property == "AlphaBlend") {
      alpha_blend_ = value == "1";
      ApplyOpacity();
    } else if (property == "AlphaBlendValue") {
      // Out-of-range values are pinned: 300 gives 255 and -5 gives 0.
      alpha_value_ = std::clamp(ToInt(value), 0, 255);
      ApplyOpacity();
    } else if (property == "AnimateWindow") {
      const std::string text(value);
      // The duration is the number after the last blank: "AW_BLEND AW_HIDE 200" stores a 200 ms
      // fade-out. Text with no blank stores 0, which cancels the pending fade of that direction.
      // The fade is used at the next Show or Hide.
      const size_t last_blank = text.rfind(' ');
      const std::chrono::milliseconds duration(
          last_blank == std::string::npos ? 0 : ToInt(text.substr(last_blank + 1)));
      if (text.find("AW_HIDE") != std::string::npos) {
        pending_fade_out_ = duration;
      } else {
        pending_fade_in_ = duration;
      }
    }
  }

  void Resize() {
    // Nothing happens until both client sizes are positive, so setting ClientWidth before
    // ClientHeight resizes only on the second call.
    if (client_width_ <= 0 || client_height_ <= 0) return;
    gtk_widget_set_size_request(fixed_, client_width_, client_height_);
    gtk_layout_set_size(GTK_LAYOUT(fixed_), client_width_, client_height_);
    gtk_window_resize(GTK_WINDOW(window_), client_width_, client_height_);
    // Controls are fitted again because Fit places them against the client size.
    for (auto& [name, control] : controls_) Fit(control);
    if (centred_ && shown_) Centre();
  }

  // Places the window, frame and all, in the middle of the screen.
  void Centre() {
    const Desktop desktop = DesktopNow();
    // Integer halves of the free space: a 1920-pixel screen, a 400-pixel client area and an
    // 8-pixel frame give left = (1920 - 400 - 8) / 2 = 756.
    left_ = (desktop.screen_width - client_width_ - desktop.frame_width) / 2;
    top_ = (desktop.screen_height - client_height_ - desktop.frame_height) / 2;
    gtk_window_move(GTK_WINDOW(window_), left_, top_);
  }

  // --- Opacity, mapping and fades ---------------------------------------------------------

  double TargetOpacity() const { return alpha_blend_ ? alpha_value_ / 255.0 : 1.0; }

  // Opacity follows AlphaBlend and AlphaBlendValue: 128 gives 128 / 255 ≈ 0.5, and without
  // AlphaBlend it is always 1.
  void ApplyOpacity() {
    if (fade_.source != 0 && !fade_.hide_at_end) {
      // A fade-in goes on to the new end value.
      fade_.to = TargetOpacity();
      return;
    }
    // A fade-out is left alone, since it ends in a hidden window anyway.
    if (fade_.source != 0) return;
    SetOpacity(TargetOpacity());
    // The window is mapped again or hidden, because the new target opacity may have crossed 0.
    UpdateMapping();
  }

  void SetOpacity(double opacity) { gtk_widget_set_opacity(window_, opacity); }

  // A shown window is mapped unless it is fully transparent: without a compositor opacity 0
  // is not invisible, so such a window stays unmapped and catches no clicks.
  void UpdateMapping() {
    // A running fade keeps the window mapped even while its target opacity is 0.
    const bool want = shown_ && (TargetOpacity() > 0 || fade_.source != 0);
    if (want && !gtk_widget_get_mapped(window_)) {
      Map();
    } else if (!want && gtk_widget_get_visible(window_)) {
      gtk_widget_hide(window_);
    }
  }

  void Map() {
    gtk_widget_show(window_);
    // Keep-above is set again each time the window is shown.
    if (keep_above_) gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  }

  void StartFade(double from, double to, std::chrono::milliseconds duration, bool hide_at_end) {
    // Only one fade timer runs at a time.
    StopFade();
    fade_.from = from;
    fade_.to = to;
    fade_.start = std::chrono::steady_clock::now();
    fade_.duration = duration;
    fade_.hide_at_end = hide_at_end;
    // The first frame shows the start value at once instead of waiting 15 ms.
    SetOpacity(from);
    fade_.source = g_timeout_add(15, &FormWindow::FadeStep, this);
  }

  void StopFade() {
    if (fade_.source != 0) g_source_remove(fade_.source);
    fade_.source = 0;
  }

  // One step of a fade; true while it goes on.
  static bool AdvanceFade(GtkWidget* window, Fade& fade) {
    const double elapsed = std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - fade.start)
                               .count();
    // Share of time elapsed, capped at 1. With a 200 ms fade from 0 to 0.8, 50 ms in gives share
    // 0.25 and opacity 0.2. A zero duration jumps straight to the end.
    const double share =
        fade.duration.count() > 0 ? std::min(1.0, elapsed / fade.duration.count()) : 1.0;
    gtk_widget_set_opacity(window, fade.from + (fade.to - fade.from) * share);
    if (share < 1.0) return true;
    if (fade.hide_at_end) gtk_widget_hide(window);
    // The source id is cleared here because the caller returns G_SOURCE_REMOVE, so the id must not
    // be removed again by StopFade.
    fade.source = 0;
    return false;
  }

  static gboolean FadeStep(gpointer data) {
    auto* self = static_cast<FormWindow*>(data);
    if (AdvanceFade(self->window_, self->fade_)) return G_SOURCE_CONTINUE;
    // After a fade-in, mapping is checked again, since AlphaBlend may have been set to 0 during
    // the fade.
    if (!self->fade_.hide_at_end) self->UpdateMapping();
    return G_SOURCE_REMOVE;
  }

  // The rest of a fade-out for a window whose form is gone; the window is freed at its end.
  static void StartDetachedFadeOut(GtkWidget* window, Fade fade) {
    struct Detached {
      GtkWidget* window;
      Fade fade;
    };
    // The form's reference to the window passes to this timer, which destroys and releases it when
    // the fade ends, as the destructor's idle callback would.
    auto* detached = new Detached{window, fade};
    g_timeout_add(15, [](gpointer data) -> gboolean {
      auto* d = static_cast<Detached*>(data);
      if (AdvanceFade(d->window, d->fade)) return G_SOURCE_CONTINUE;
      gtk_widget_destroy(d->window);
      g_object_unref(d->window);
      delete d;
      return G_SOURCE_REMOVE;
    }, detached);
  }

  // --- Controls ---------------------------------------------------------------------------

  Control& ControlNamed(std::string_view name, std::string_view first_property) {
    auto it = controls_.find(std::string(name));
    if (it != controls_.end()) return it->second;
    Control control;
    // A control's kind is fixed by its name and the first property ever set on it.
    control.kind = KindOf(name, first_property);
    const std::string control_name(name);
    if (control.kind == Kind::kWebView) {
      const auto alive = alive_;
      // The web view callback checks `alive`, so page events arriving after the form is gone are
      // dropped.
      control.widget = NewWebView([this, alive, control_name](const std::string& event,
                                                              const std::string& arg) {
        if (*alive) Raise(control_name, event, arg);
      });
      control.outer = control.widget;
    } else {
      MakeControl(control);
    }
    if (control.kind == Kind::kLabel) {
      // The name is stored on the widget, so the shared static handlers can tell which control
      // raised an event.
      g_object_set_data_full(G_OBJECT(control.outer), "qv-name", g_strdup(control_name.c_str()),
                             g_free);
      g_signal_connect(control.outer, "motion-notify-event", G_CALLBACK(OnLabelMotion), this);
    }
    if (control.kind == Kind::kButton || control.kind == Kind::kCheckBox) {
      g_object_set_data_full(G_OBJECT(control.widget), "qv-name",
                             g_strdup(control_name.c_str()), g_free);
      g_signal_connect(control.widget, "clicked", G_CALLBACK(OnClicked), this);
    }
    // Placed at 0,0 at first; Fit then moves it to its own box.
    gtk_layout_put(GTK_LAYOUT(fixed_), control.outer, 0, 0);
    gtk_widget_show_all(control.outer);
    // The find above failed, so this always inserts. The reference stays valid as other controls
    // are added, because std::map nodes do not move.
    auto [inserted, unused] = controls_.emplace(control_name, control);
    StyleControl(inserted->second, font_);
    Fit(inserted->second);
    return inserted->second;
  }

  void Fit(Control& c) { FitControl(c, fixed_, client_width_, client_height_); }

  void SetControl(std::string_view name, std::string_view property, std::string_view value) {
    // Any property, even one not handled below, creates the control.
    Control& c = ControlNamed(name, property);
    if (property == "Navigate") {
      if (c.kind == Kind::kWebView) NavigateWebView(c.widget, value);
    } else if (property == "Left" || property == "Top") {
      (property == "Left" ? c.left : c.top) = ToInt(value);
      Fit(c);
    } else if (property == "Width" || property == "Height") {
      (property == "Width" ? c.width : c.height) = ToInt(value);
      if (c.kind == Kind::kGauge) StyleControl(c, font_);
      Fit(c);
    } else if (property == "Caption") {
      SetControlCaption(c, Screen(value));
      Fit(c);
    } else if (property == "Visible") {
      c.visible = value == "1";
      gtk_widget_set_visible(c.outer, c.visible);
    } else if (property == "Bold" || property == "Color") {
      if (property == "Bold") c.bold = value == "1";
      if (property == "Color") c.colour = CssColour(value);
      StyleControl(c, font_);
      Fit(c);
    } else if (property == "WordWrap" || property == "AutoSize") {
      (property == "WordWrap" ? c.word_wrap : c.auto_size) = value == "1";
      Fit(c);
    } else if (property == "Style") {
      if (c.kind == Kind::kBevel) {
        c.raised = value == "Raised";
        StyleControl(c, font_);
      }
    } else if (property == "Hint") {
      gtk_widget_set_tooltip_text(c.outer, Screen(value).c_str());
    } else if (property == "Progress") {
      SetGaugeProgress(c, ToInt(value));
    } else if (property == "Active") {
      if (c.kind == Kind::kAnimation) {
        if (value == "1") {
          gtk_spinner_start(GTK_SPINNER(c.widget));
        } else {
          gtk_spinner_stop(GTK_SPINNER(c.widget));
        }
      }
    } else if (property == "Checked") {
      if (c.kind == Kind::kCheckBox) {
        // Blocking the handler keeps a change made from code from raising Click or ending a modal
        // run.
        g_signal_handlers_block_by_func(c.widget, reinterpret_cast<gpointer>(OnClicked), this);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.widget), value == "1");
        g_signal_handlers_unblock_by_func(c.widget, reinterpret_cast<gpointer>(OnClicked), this);
      }
    } else if (property == "ModalResult") {
      // A nonzero value makes a click on this button end RunModal with that value as the Answer.
      c.modal_result = ToInt(value);
    } else if (property == "Default") {
      // The button that Enter presses.
      if (c.kind == Kind::kButton && value == "1") {
        gtk_widget_set_can_default(c.widget, TRUE);
        gtk_window_set_default(GTK_WINDOW(window_), c.widget);
      }
    } else if (property == "Enabled") {
      // Every value except "0" enables the control.
      gtk_widget_set_sensitive(c.outer, value != "0");
    }
  }

  void RestyleControls() {
    for (auto& [name, control] : controls_) {
      StyleControl(control, font_);
      Fit(control);
    }
  }

  // --- Events -----------------------------------------------------------------------------

  void Raise(const std::string& control, const std::string& name, const std::string& arg) {
    // Events raised before the dispatch runs are batched, so one idle callback delivers the whole
    // queue in order.
    events_.push_back(Event{control, name, arg});
    if (dispatch_pending_) return;
    dispatch_pending_ = true;
    // The Pending record carries a copy of alive_, so the callback can tell whether the window
    // still exists.
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, &FormWindow::DispatchEvents,
                    new Pending{this, alive_}, nullptr);
  }

  // The window of a queued dispatch, known to be there only while `alive` holds.
  struct Pending {
    FormWindow* self;
    std::shared_ptr<bool> alive;
  };

  static gboolean DispatchEvents(gpointer data) {
    // The unique_ptr frees the record on every return path.
    const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    if (!*pending->alive) return G_SOURCE_REMOVE;
    FormWindow* self = pending->self;
    // The flag is cleared and the queue taken before any handler runs, so events raised by
    // handlers start a new dispatch instead of being lost.
    self->dispatch_pending_ = false;
    std::deque<Event> events;
    events.swap(self->events_);
    for (const Event& event : events) {
      if (!*pending->alive) break;  // a handler freed the window
      if (self->handler_) {
        // Runs a copy of the handler, so a handler that replaces itself through SetEventHandler
        // does not destroy the function that is running.
        const EventHandler handler = self->handler_;
        handler(event);
      }
    }
    return G_SOURCE_REMOVE;
  }

  void EndModal(Answer answer) {
    // Outside RunModal, buttons and the close box only raise their events.
    if (modal_loop_ == nullptr) return;
    modal_answer_ = answer;
    g_main_loop_quit(modal_loop_);
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<FormWindow*>(data);
    self->Raise("", "Close", "");
    self->EndModal(Answer::kNone);
    // Returning TRUE stops GTK from destroying the window; the form receives "Close" and may free
    // it.
    return TRUE;  // the form decides whether the window goes
  }

  static void OnClicked(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<FormWindow*>(data);
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "qv-name"));
    self->Raise(name != nullptr ? name : "", "Click", "");
    // A click is queued as an event first; a nonzero ModalResult then also ends a modal run.
    const auto it = self->controls_.find(name != nullptr ? name : "");
    if (it != self->controls_.end() && it->second.modal_result != 0) {
      self->EndModal(static_cast<Answer>(it->second.modal_result));
    }
  }

  // Escape clicks the button that cancels. Enter presses the button that has the focus, or
  // else the default button: a focused check box is not ticked by it.
  static gboolean OnModalKey(GtkWidget* window, GdkEventKey* key, gpointer data) {
    auto* self = static_cast<FormWindow*>(data);
    if (key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter ||
        key->keyval == GDK_KEY_ISO_Enter) {
      GtkWidget* button = gtk_window_get_focus(GTK_WINDOW(window));
      // A focused check box, a focused non-button, or no focus all fall back to the default
      // button.
      if (button == nullptr || !GTK_IS_BUTTON(button) || GTK_IS_TOGGLE_BUTTON(button)) {
        button = gtk_window_get_default_widget(GTK_WINDOW(window));
      }
      // With no button, the key goes on to GTK's own handling.
      if (button == nullptr) return FALSE;
      gtk_button_clicked(GTK_BUTTON(button));
      return TRUE;
    }
    if (key->keyval != GDK_KEY_Escape) return FALSE;
    // The first plain button, in name order, whose ModalResult equals kCancel is clicked; check
    // boxes are skipped.
    for (auto& [name, control] : self->controls_) {
      if (control.kind == Kind::kButton &&
          control.modal_result == static_cast<int>(Answer::kCancel)) {
        gtk_button_clicked(GTK_BUTTON(control.widget));
        return TRUE;
      }
    }
    return FALSE;
  }

  static gboolean OnLabelMotion(GtkWidget* widget, GdkEvent*, gpointer data) {
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "qv-name"));
    static_cast<FormWindow*>(data)->Raise(name != nullptr ? name : "", "MouseMove", "");
    // Returns FALSE so the motion event still propagates. Each motion event queues one MouseMove.
    return FALSE;
  }

  Desktop DesktopNow() const { return Ui().GetDesktop(); }

  int32_t id_;
  std::string form_class_;
  // Shared with the queued dispatches, the web view callbacks and RunModal; set to false only by
  // the destructor.
  std::shared_ptr<bool> alive_;
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  std::map<std::string, Control> controls_;
  EventHandler handler_;
  std::deque<Event> events_;
  GMainLoop* modal_loop_ = nullptr;  // while RunModal runs
  Answer modal_answer_ = Answer::kNone;
  bool dispatch_pending_ = false;

  // What the form asked for; a shown window may still be unmapped while its opacity is 0.
  bool shown_ = false;
  bool centred_ = false;
  bool keep_above_ = false;
  bool alpha_blend_ = false;
  int alpha_value_ = 255;
  Fade fade_;
  // Set by AnimateWindow and used by the next Show or Hide; 0 means no fade.
  std::chrono::milliseconds pending_fade_in_{0};
  std::chrono::milliseconds pending_fade_out_{0};
  int left_ = 0, top_ = 0;
  // Both are 0 until the form sets them, and Resize waits for both.
  int client_width_ = 0, client_height_ = 0;
  Font font_;
};

}  // namespace

std::unique_ptr<Window> NewFormWindow(std::string_view form_class) {
  // Destroying the returned pointer runs the destructor, which removes the window from the
  // registry.
  return std::make_unique<FormWindow>(form_class);
}

// Gives no value for an id that belongs to no live window.
std::optional<WindowState> Inspect(int32_t id) {
  const auto it = Registry().find(id);
  if (it == Registry().end()) return std::nullopt;
  return it->second->State();
}

int32_t FindFormWindow(std::string_view form_class) {
  // Walks from the highest id down, so the newest window of that class wins; returns 0 when there
  // is none.
  for (auto it = Registry().rbegin(); it != Registry().rend(); ++it) {
    if (it->second->form_class() == form_class) return it->first;
  }
  return 0;
}

std::optional<QuestionReply> RunQuestionForm(const QuestionRequest& request) {
  // Gives no value when the form is not a window made by NewFormWindow.
  auto* form = dynamic_cast<FormWindow*>(request.form);
  if (form == nullptr) return std::nullopt;
  return form->RunModal(request.check_box_control);
}

GtkWindow* ToplevelOf(int64_t window_id) {
  // The id is narrowed to the 32 bits that registry keys use.
  const auto it = Registry().find(static_cast<int32_t>(window_id));
  return it == Registry().end() ? nullptr : it->second->toplevel();
}

GtkWidget* WebViewOf(int32_t id) {
  const auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second->WebView();
}

// Form text comes in the system code page; GTK takes UTF-8.
std::string Screen(std::string_view ansi) { return AnsiToUtf8Lossy(ansi); }

void RequestClose(int32_t id) {
  // gtk_window_close emits delete-event as the close box does, so OnDelete raises "Close" and the
  // window stays until the form frees it.
  if (GtkWindow* window = ToplevelOf(id)) gtk_window_close(window);
}

}  // namespace qv::platform::ui::gtk
