// The system's web browser control inside a form's window, for the Win32 UI backend: a COM
// object hosted in place, filling the window's client area, whose notifications become the
// form's events ("StatusTextChange", "NewWindow2", "DocumentComplete") and whose navigations
// are held to the rules of platform/web_navigation.h. Included only by *_win32.cc files and
// the Windows tests.
#pragma once

#include <windows.h>
#include <exdisp.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv::platform::ui {

class BrowserSite;

class BrowserControl {
 public:
  // Receives an event's name and its ANSI argument.
  using RaiseEvent = std::function<void(const std::string& event, const std::string& arg)>;

  // Creates the control in `parent`, filling its client area. Null when the system cannot make
  // one (no control registered, COM unusable on this thread); LastBrowserFailure() says why.
  static std::unique_ptr<BrowserControl> Create(HWND parent, RaiseEvent raise);

  // Ends the control and then destroys `parent`. When the control is in the middle of one of
  // its own notifications (a handler freeing its window), both go from a timer once that
  // notification has returned; the parent is hidden meanwhile and raises nothing more.
  static void Dispose(std::unique_ptr<BrowserControl> control, HWND parent);

  ~BrowserControl();
  BrowserControl(const BrowserControl&) = delete;
  BrowserControl& operator=(const BrowserControl&) = delete;

  // Shows a local page (an ANSI absolute path: "C:\..." or "\\server\..."), a web address, or,
  // for anything else, the blank page. "" leaves the page for the blank one and reports no
  // completion for it.
  void Navigate(std::string_view target);
  // Fits the control to its parent's client area.
  void Fit();

 private:
  BrowserControl() = default;
  void Close();
  // Ends the disposed controls whose notification has returned (a thread timer's procedure).
  static void CALLBACK EndRemains(HWND, UINT, UINT_PTR id, DWORD);

  HWND parent_ = nullptr;
  BrowserSite* site_ = nullptr;  // one reference, held until Close
  IOleObject* object_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  IConnectionPoint* events_ = nullptr;
  DWORD events_cookie_ = 0;
};

// Why the last BrowserControl::Create on this thread failed ("" when it did not).
const std::string& LastBrowserFailure();

// The browser control that the form window `form` holds, or null; not an added reference.
// For tests that drive the control directly.
IWebBrowser2* WebBrowserIn(HWND form);

}  // namespace qv::platform::ui
