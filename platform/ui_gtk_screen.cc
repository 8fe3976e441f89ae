// What the X server and the window manager hold of the backend's windows: the frame that the
// window manager draws around a dialog, a window's place, size and states as the window manager
// sees them, and a window's pixels.
#include <gdk/gdkx.h>
#include <poll.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_gtk.h"

namespace qv::platform::ui::gtk {
namespace {

// The 32-bit items of a window property of the given type; empty when it is not there.
std::vector<unsigned long> ReadCardinals(Display* display, ::Window window, const char* name,
                                         Atom type) {
  std::vector<unsigned long> items;
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0,
                                        4096, False, type, &actual_type, &format, &count, &after,
                                        &data);
  if (status == Success && data != nullptr && format == 32 && actual_type == type) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// The names of the atoms in a list property, without `prefix`.
std::vector<std::string> ReadAtomNames(Display* display, ::Window window, const char* name,
                                       std::string_view prefix) {
  std::vector<std::string> names;
  for (unsigned long atom : ReadCardinals(display, window, name, XA_ATOM)) {
    char* text = XGetAtomName(display, atom);
    if (text == nullptr) continue;
    std::string_view full(text);
    if (full.substr(0, prefix.size()) == prefix) full.remove_prefix(prefix.size());
    names.emplace_back(full);
    XFree(text);
  }
  return names;
}

// Asks the window manager what frame it would draw around `probe` (not yet shown) and waits
// for its answer, at most `limit`.
FrameSize AskFrameExtents(Display* display, ::Window probe, std::chrono::milliseconds limit) {
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::vector<unsigned long> extents =
        ReadCardinals(display, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4) {
      return FrameSize{static_cast<int>(extents[0] + extents[1]),
                       static_cast<int>(extents[2] + extents[3])};
    }
    XEvent event;
    if (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event)) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return FrameSize{};
    // The answer comes as a change of the probe's property: wait for the connection.
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&connection, 1, static_cast<int>(left.count())) > 0) XPending(display);
  }
}

// The window manager's check window (_NET_SUPPORTING_WM_CHECK, which names itself), or None.
// Read from the server each time: GDK keeps its own answer for a while, and a test's window
// manager comes and goes.
::Window WindowManagerWindow(GdkDisplay* gdk_display) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const ::Window root = DefaultRootWindow(display);
  const std::vector<unsigned long> named =
      ReadCardinals(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (named.size() != 1) return None;
  gdk_x11_display_error_trap_push(gdk_display);  // the window may be gone
  const std::vector<unsigned long> itself =
      ReadCardinals(display, named[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  return itself.size() == 1 && itself[0] == named[0] ? named[0] : None;
}

bool Supports(Display* display, const char* hint) {
  const Atom wanted = XInternAtom(display, hint, False);
  const std::vector<unsigned long> supported =
      ReadCardinals(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM);
  return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

}  // namespace

uint64_t ScreenWindowId(GtkWidget* toplevel) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return 0;
  return GDK_WINDOW_XID(window);
}

std::optional<GdkRectangle> WorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || WindowManagerWindow(display) == None) {
    return std::nullopt;
  }
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const ::Window root = DefaultRootWindow(x);
  const std::vector<unsigned long> desktop =
      ReadCardinals(x, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  const std::vector<unsigned long> areas = ReadCardinals(x, root, "_NET_WORKAREA", XA_CARDINAL);
  const size_t at = 4 * (desktop.size() == 1 ? desktop[0] : 0);
  if (areas.size() < at + 4) return std::nullopt;
  return GdkRectangle{static_cast<int>(areas[at]), static_cast<int>(areas[at + 1]),
                      static_cast<int>(areas[at + 2]), static_cast<int>(areas[at + 3])};
}

bool WindowManagerRunning() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display) && WindowManagerWindow(display) != None;
}

FrameSize DialogFrame() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return FrameSize{};
  const ::Window manager = WindowManagerWindow(display);
  if (manager == None || !Supports(GDK_DISPLAY_XDISPLAY(display), "_NET_REQUEST_FRAME_EXTENTS")) {
    return FrameSize{};  // no window manager, or one that does not tell
  }
  // A window manager draws the same frame around every dialog: it is asked once.
  static ::Window asked_of = None;
  static FrameSize frame;
  if (manager == asked_of) return frame;
  // A window of the dialogs' kind, with a size that cannot change.
  GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_type_hint(GTK_WINDOW(probe), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(GTK_WINDOW(probe), FALSE);
  gtk_widget_realize(probe);
  GdkWindow* window = gtk_widget_get_window(probe);
  gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) |
                                                          GDK_PROPERTY_CHANGE_MASK));
  GdkGeometry fixed{};
  fixed.min_width = fixed.max_width = 100;
  fixed.min_height = fixed.max_height = 100;
  gdk_window_set_geometry_hints(window, &fixed,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  frame = AskFrameExtents(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window),
                          std::chrono::milliseconds(2000));
  asked_of = manager;
  gtk_widget_destroy(probe);
  return frame;
}

void ReadScreenState(GtkWidget* toplevel, WindowState& state) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (window == nullptr) return;
  state.client_width = gdk_window_get_width(window);
  state.client_height = gdk_window_get_height(window);
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  state.x = x;
  state.y = y;
  state.outer_width = state.client_width;
  state.outer_height = state.client_height;
  GdkDisplay* display = gdk_window_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const ::Window xid = GDK_WINDOW_XID(window);
  // Viewable once the window and everything it sits in (a window manager's frame, placed
  // first) are mapped.
  XWindowAttributes attributes{};
  state.on_screen =
      XGetWindowAttributes(xdisplay, xid, &attributes) != 0 && attributes.map_state == IsViewable;
  // The frame as the window manager states it (left, right, top, bottom).
  const std::vector<unsigned long> frame =
      ReadCardinals(xdisplay, xid, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (frame.size() == 4 && WindowManagerWindow(display) != None) {
    state.x -= static_cast<int>(frame[0]);
    state.y -= static_cast<int>(frame[2]);
    state.outer_width += static_cast<int>(frame[0] + frame[1]);
    state.outer_height += static_cast<int>(frame[2] + frame[3]);
  }
  const std::vector<std::string> states =
      ReadAtomNames(xdisplay, xid, "_NET_WM_STATE", "_NET_WM_STATE_");
  state.keep_above = std::find(states.begin(), states.end(), "ABOVE") != states.end();
  for (std::string& action :
       ReadAtomNames(xdisplay, xid, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_")) {
    state.allowed_actions.insert(std::move(action));
  }
}

bool Snapshot(int32_t id, const std::string& title, const std::string& png_path) {
  GtkWindow* window = id != 0 ? ToplevelOf(id) : nullptr;
  if (id == 0) {
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it != nullptr; it = it->next) {
      const char* t = gtk_window_get_title(GTK_WINDOW(it->data));
      if (t != nullptr && title == t && gtk_widget_get_mapped(GTK_WIDGET(it->data))) {
        window = GTK_WINDOW(it->data);
      }
    }
    g_list_free(all);
  }
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                 gdk_window_get_height(surface));
  if (pixels == nullptr) return false;
  const bool saved = gdk_pixbuf_save(pixels, png_path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved;
}

}  // namespace qv::platform::ui::gtk
