// The Windows UI backend: message boxes through MessageBoxW and the components' windows as
// Win32 windows whose controls are made from the properties the forms set (the layouts' places,
// captions, fonts and colours), and question forms shown modally. A control's kind follows its
// name: "Gauge..." is a progress bar, "Button...", "BitBtn..." and "Check..." are buttons,
// anything else is a text label.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/code_page.h"
#include "platform/ui.h"
#include "platform/ui_backends.h"
#include "platform/ui_win32_browser.h"
#include "platform/ui_win32_file_dialog.h"
#include "platform/win32_text.h"

namespace qv::platform::ui {
namespace {

std::atomic<int32_t> g_last_id{0};
constexpr wchar_t kWindowClass[] = L"QvComponentForm";

HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

int ToInt(std::string_view value) { return std::atoi(std::string(value).c_str()); }
bool ToBool(std::string_view value) { return value == "1" || value == "True" || value == "true"; }

UINT MessageBoxStyle(const MessageBoxRequest& request) {
  UINT style = MB_TASKMODAL | MB_SETFOREGROUND;
  switch (request.buttons) {
    case Buttons::kOk: style |= MB_OK; break;
    case Buttons::kOkCancel: style |= MB_OKCANCEL; break;
    case Buttons::kYesNo: style |= MB_YESNO; break;
    case Buttons::kYesNoCancel: style |= MB_YESNOCANCEL; break;
    case Buttons::kRetryCancel: style |= MB_RETRYCANCEL; break;
    case Buttons::kAbortRetryIgnore: style |= MB_ABORTRETRYIGNORE; break;
  }
  switch (request.icon) {
    case Icon::kNone: break;
    case Icon::kInformation: style |= MB_ICONINFORMATION; break;
    case Icon::kWarning: style |= MB_ICONWARNING; break;
    case Icon::kError: style |= MB_ICONERROR; break;
    case Icon::kQuestion: style |= MB_ICONQUESTION; break;
  }
  return style;
}

class Win32Window;

struct Control {
  HWND hwnd = nullptr;
  bool bold = false;
  COLORREF colour = 0;
  bool has_colour = false;
  RECT rect{0, 0, 0, 0};
  int modal_result = 0;  // a button that ends a modal form with this result
};

class Win32Window : public Window {
 public:
  explicit Win32Window(std::string_view form_class) : id_(++g_last_id) {
    hwnd_ = ::CreateWindowExW(0, kWindowClass, win32::WideLossy(form_class).c_str(),
                              WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, 400, 160, nullptr, nullptr, OwnModule(), nullptr);
    if (hwnd_ != nullptr) ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Win32Window() override {
    if (hwnd_ != nullptr) {
      ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      // The control and the window go together, later when this is one of its notifications.
      BrowserControl::Dispose(std::move(browser_), hwnd_);
    }
    if (font_) ::DeleteObject(font_);
    if (bold_font_) ::DeleteObject(bold_font_);
  }
  int32_t id() const override { return id_; }

  void Set(std::string_view control, std::string_view property,
           std::string_view value) override {
    if (hwnd_ == nullptr) return;
    if (control.empty()) {
      SetOwn(property, value);
    } else if (property == "Navigate") {
      Navigate(std::string(control), value);
    } else {
      SetControl(std::string(control), property, value);
    }
  }
  void Show() override {
    if (hwnd_ == nullptr) return;
    PlaceCentred();
    if (fade_in_ms_ > 0) {
      StartFade(0, 255, fade_in_ms_, false);
      fade_in_ms_ = 0;
    }
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd_);
  }
  void Hide() override {
    if (hwnd_ == nullptr) return;
    if (fade_out_ms_ > 0 && ::IsWindowVisible(hwnd_)) {
      StartFade(alpha_enabled_ ? alpha_value_ : 255, 0, fade_out_ms_, true);
      fade_out_ms_ = 0;
      return;
    }
    ::ShowWindow(hwnd_, SW_HIDE);
  }
  void SetEventHandler(EventHandler handler) override { handler_ = std::move(handler); }

  // Shows the window modally, its owner disabled, until a button that has a modal result is
  // clicked or the close box is used; returns that result, 0 for the close box.
  int RunModal() {
    if (hwnd_ == nullptr) return 0;
    const HWND owner = ::GetWindow(hwnd_, GW_OWNER);
    const bool disable_owner = owner != nullptr && ::IsWindowEnabled(owner);
    if (disable_owner) ::EnableWindow(owner, FALSE);
    modal_ = true;
    modal_result_ = 0;
    PlaceCentred();
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
    MSG msg;
    while (modal_) {
      const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        // A quit request belongs to the caller's loop: put it back and end the form.
        if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!::IsDialogMessageW(hwnd_, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    modal_ = false;
    if (disable_owner) ::EnableWindow(owner, TRUE);
    ::ShowWindow(hwnd_, SW_HIDE);
    return modal_result_;
  }

  // Whether the check box `name` is ticked.
  bool Checked(const std::string& name) const {
    const auto it = controls_.find(name);
    return it != controls_.end() &&
           ::SendMessageW(it->second.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  // Window procedure work for this window; false leaves the message to the default handling.
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    switch (message) {
      case WM_CLOSE:
        modal_ = false;  // a modal form closed by its close box answers 0
        Raise("", "Close");
        *result = 0;
        return true;
      case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
          for (const auto& [name, c] : controls_) {
            if (c.hwnd != reinterpret_cast<HWND>(lparam)) continue;
            if (modal_ && c.modal_result != 0) {
              modal_result_ = c.modal_result;
              modal_ = false;
            }
            Raise(name, "Click");
            break;
          }
          *result = 0;
          return true;
        }
        return false;
      case WM_CTLCOLORSTATIC:
        for (const auto& [name, c] : controls_) {
          if (c.hwnd == reinterpret_cast<HWND>(lparam) && c.has_colour) {
            const HDC dc = reinterpret_cast<HDC>(wparam);
            ::SetTextColor(dc, c.colour);
            ::SetBkMode(dc, TRANSPARENT);
            *result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
            return true;
          }
        }
        return false;
      case WM_SIZE:
        if (browser_ != nullptr) browser_->Fit();
        return false;
      case WM_TIMER:
        if (wparam != kFadeTimer) return false;
        StepFade();
        *result = 0;
        return true;
      default:
        return false;
    }
  }

 private:
  // A fade of the window's opacity from `from` to `to` (0 to 255) over `ms`, stepped by a timer
  // that runs only while the fade does; a fade out hides the window at its end.
  void StartFade(int from, int to, int ms, bool hide_at_end) {
    fade_ = Fade{from, to, ms, hide_at_end, ::GetTickCount64()};
    SetAlpha(from, true);
    ::SetTimer(hwnd_, kFadeTimer, kFadeStepMs, nullptr);
  }

  void StepFade() {
    if (!fade_) {
      ::KillTimer(hwnd_, kFadeTimer);
      return;
    }
    const Fade f = *fade_;
    const auto elapsed = static_cast<double>(::GetTickCount64() - f.start);
    const double share = f.ms > 0 ? std::min(1.0, elapsed / f.ms) : 1.0;
    const int alpha = f.from + static_cast<int>((f.to - f.from) * share);
    if (share < 1.0) {
      SetAlpha(alpha, true);
      return;
    }
    ::KillTimer(hwnd_, kFadeTimer);
    fade_.reset();
    if (f.hide_at_end) {
      ::ShowWindow(hwnd_, SW_HIDE);
      SetAlpha(alpha_value_, alpha_enabled_);
    } else {
      alpha_value_ = f.to;
      SetAlpha(alpha_value_, alpha_enabled_);
    }
  }

  // Opacity through a layered window's alpha; a window that never blended is not layered. One
  // that stops blending stays layered at full opacity: under Wine a window that loses the
  // layered style keeps a black frame, whatever is redrawn.
  void SetAlpha(int alpha, bool layered) {
    const LONG ex_style = ::GetWindowLongW(hwnd_, GWL_EXSTYLE);
    if (!layered) {
      if (ex_style & WS_EX_LAYERED) ::SetLayeredWindowAttributes(hwnd_, 0, 255, LWA_ALPHA);
      return;
    }
    if (!(ex_style & WS_EX_LAYERED)) ::SetWindowLongW(hwnd_, GWL_EXSTYLE, ex_style | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(hwnd_, 0, static_cast<BYTE>(std::clamp(alpha, 0, 255)), LWA_ALPHA);
  }

  // "AW_BLEND ms" fades in at the next Show, "AW_BLEND AW_HIDE ms" fades out at the next Hide.
  void SetAnimation(std::string_view value) {
    if (value.rfind("AW_BLEND", 0) != 0) return;
    const bool hide = value.find("AW_HIDE") != std::string_view::npos;
    const size_t digits = value.find_last_of(' ');
    const int ms = digits == std::string_view::npos ? 0 : ToInt(value.substr(digits + 1));
    (hide ? fade_out_ms_ : fade_in_ms_) = std::max(ms, 0);
  }

  void Raise(const std::string& control, const std::string& name, const std::string& arg = "") {
    if (handler_) {
      const EventHandler handler = handler_;  // the handler may free this window
      handler(Event{control, name, arg});
    }
  }

  // The first control given "Navigate" is the browser control; where the system has none, its
  // area stays empty and the window works on without it.
  void Navigate(const std::string& name, std::string_view target) {
    if (browser_name_.empty() && controls_.count(name) == 0) {
      browser_name_ = name;
      browser_ = BrowserControl::Create(
          hwnd_, [this, name](const std::string& event, const std::string& arg) {
            Raise(name, event, arg);
          });
    }
    if (name == browser_name_ && browser_ != nullptr) browser_->Navigate(target);
  }

  void SetOwn(std::string_view property, std::string_view value) {
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    if (property == "Caption") {
      ::SetWindowTextW(hwnd_, win32::WideLossy(value).c_str());
    } else if (property == "ClientWidth" || property == "ClientHeight") {
      RECT client{0, 0, 0, 0};
      ::GetClientRect(hwnd_, &client);
      if (property == "ClientWidth") client.right = ToInt(value); else client.bottom = ToInt(value);
      ::AdjustWindowRectEx(&client, static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_EXSTYLE)));
      ::SetWindowPos(hwnd_, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (property == "Width" || property == "Height") {
      const int w = property == "Width" ? ToInt(value) : r.right - r.left;
      const int h = property == "Height" ? ToInt(value) : r.bottom - r.top;
      ::SetWindowPos(hwnd_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (property == "Left" || property == "Top") {
      const int x = property == "Left" ? ToInt(value) : r.left;
      const int y = property == "Top" ? ToInt(value) : r.top;
      ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (property == "StayOnTop" || property == "FormStyle") {
      const bool on_top = property == "StayOnTop" ? ToBool(value) : value == "fsStayOnTop";
      ::SetWindowPos(hwnd_, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else if (property == "AlphaBlend" || property == "AlphaBlendValue") {
      if (property == "AlphaBlend") alpha_enabled_ = ToBool(value);
      else alpha_value_ = std::clamp(ToInt(value), 0, 255);
      if (!fade_) SetAlpha(alpha_value_, alpha_enabled_);
    } else if (property == "AnimateWindow") {
      SetAnimation(value);
    } else if (property == "TaskbarEntry") {
      // A tool window has no taskbar button.
      const LONG ex_style = ::GetWindowLongW(hwnd_, GWL_EXSTYLE);
      ::SetWindowLongW(hwnd_, GWL_EXSTYLE, ToBool(value)
                                               ? (ex_style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW
                                               : (ex_style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    } else if (property == "Owner") {
      // The host's main window owns the form, so it stays above it.
      const auto owner = static_cast<uintptr_t>(std::strtoull(std::string(value).c_str(), nullptr, 10));
      if (owner != 0) ::SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, static_cast<LONG_PTR>(owner));
    } else if (property == "FontName") {
      font_name_ = win32::WideLossy(value);
      RebuildFonts();
    } else if (property == "FontHeight") {
      font_height_ = ToInt(value);
      RebuildFonts();
    } else if (property == "Visible") {
      if (ToBool(value)) Show(); else Hide();
    } else if (property == "Position") {
      // Centred each time it is shown, at the size it has then.
      centred_ = value == "poScreenCenter" || value == "poDesktopCenter";
    } else if (property == "BorderStyle" && value == "bsDialog") {
      // A dialog's frame: no icon, no resizing; the client area keeps its size.
      RECT client;
      ::GetClientRect(hwnd_, &client);
      const LONG ex_style = ::GetWindowLongW(hwnd_, GWL_EXSTYLE) | WS_EX_DLGMODALFRAME;
      const LONG style = ::GetWindowLongW(hwnd_, GWL_STYLE) &
                         ~(WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
      ::SetWindowLongW(hwnd_, GWL_EXSTYLE, ex_style);
      ::SetWindowLongW(hwnd_, GWL_STYLE, style);
      ::AdjustWindowRectEx(&client, static_cast<DWORD>(style), FALSE,
                           static_cast<DWORD>(ex_style));
      ::SetWindowPos(hwnd_, nullptr, 0, 0, client.right - client.left,
                     client.bottom - client.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }

  // Puts a centred form in the middle of the work area of the screen it is on.
  void PlaceCentred() {
    if (!centred_) return;
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    const RECT& area = monitor.rcWork;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    ::SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  Control& ControlNamed(const std::string& name) {
    auto it = controls_.find(name);
    if (it != controls_.end()) return it->second;
    Control& c = controls_[name];
    const wchar_t* cls = L"STATIC";
    DWORD style = WS_CHILD | SS_LEFT | SS_NOPREFIX;
    const bool gauge = name.rfind("Gauge", 0) == 0;
    if (gauge) {
      cls = PROGRESS_CLASSW;
      style = WS_CHILD | PBS_SMOOTH;
    } else if (name.rfind("Button", 0) == 0 || name.rfind("Btn", 0) == 0 ||
               name.rfind("BitBtn", 0) == 0) {
      cls = L"BUTTON";
      style = WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON;
    } else if (name.rfind("Check", 0) == 0) {
      cls = L"BUTTON";
      style = WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX;
    }
    c.hwnd = ::CreateWindowExW(0, cls, L"", style, 0, 0, 0, 0, hwnd_, nullptr, OwnModule(),
                               nullptr);
    if (c.hwnd != nullptr && font_ != nullptr) {
      ::SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    if (gauge && c.hwnd != nullptr) {
      ::SendMessageW(c.hwnd, PBM_SETRANGE32, 0, 100);
    }
    return c;
  }

  void SetControl(const std::string& name, std::string_view property, std::string_view value) {
    Control& c = ControlNamed(name);
    if (c.hwnd == nullptr) return;
    if (property == "Caption") {
      ::SetWindowTextW(c.hwnd, win32::WideLossy(value).c_str());
    } else if (property == "Progress") {
      ::SendMessageW(c.hwnd, PBM_SETPOS, static_cast<WPARAM>(ToInt(value)), 0);
    } else if (property == "Visible") {
      ::ShowWindow(c.hwnd, ToBool(value) ? SW_SHOWNA : SW_HIDE);
    } else if (property == "Left" || property == "Top" || property == "Width" ||
               property == "Height") {
      if (property == "Left") c.rect.left = ToInt(value);
      if (property == "Top") c.rect.top = ToInt(value);
      if (property == "Width") c.rect.right = ToInt(value);
      if (property == "Height") c.rect.bottom = ToInt(value);
      ::MoveWindow(c.hwnd, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, TRUE);
    } else if (property == "Bold") {
      c.bold = ToBool(value);
      ApplyFont(c);
    } else if (property == "Color") {
      c.colour = static_cast<COLORREF>(std::strtoul(std::string(value).c_str(), nullptr, 10));
      c.has_colour = true;
      ::SendMessageW(c.hwnd, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(c.colour));
      ::InvalidateRect(c.hwnd, nullptr, TRUE);
    } else if (property == "ModalResult") {
      c.modal_result = ToInt(value);
    } else if (property == "Checked") {
      ::SendMessageW(c.hwnd, BM_SETCHECK, ToBool(value) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }

  void RebuildFonts() {
    if (font_) ::DeleteObject(font_);
    if (bold_font_) ::DeleteObject(bold_font_);
    font_ = ::CreateFontW(font_height_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH, font_name_.c_str());
    bold_font_ = ::CreateFontW(font_height_, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                               GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH, font_name_.c_str());
    for (auto& [name, c] : controls_) ApplyFont(c);
  }

  void ApplyFont(const Control& c) {
    HFONT f = c.bold ? bold_font_ : font_;
    if (f != nullptr) ::SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  }

  struct Fade {
    int from;
    int to;
    int ms;
    bool hide_at_end;
    ULONGLONG start;
  };
  static constexpr UINT_PTR kFadeTimer = 1;
  static constexpr UINT kFadeStepMs = 30;

  int32_t id_;
  HWND hwnd_ = nullptr;
  bool alpha_enabled_ = false;
  int alpha_value_ = 255;
  int fade_in_ms_ = 0;
  int fade_out_ms_ = 0;
  std::optional<Fade> fade_;
  bool modal_ = false;  // RunModal is waiting
  int modal_result_ = 0;
  bool centred_ = false;  // placed in the middle of the work area when shown
  std::map<std::string, Control> controls_;
  std::string browser_name_;  // the control first given "Navigate"
  std::unique_ptr<BrowserControl> browser_;
  EventHandler handler_;
  std::wstring font_name_ = L"SimSun";
  int font_height_ = -12;
  HFONT font_ = nullptr;
  HFONT bold_font_ = nullptr;
};

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* window = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  if (window != nullptr && window->Handle(message, wparam, lparam, &result)) return result;
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

class Win32Ui : public Service {
 public:
  Win32Ui() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = OwnModule();
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kWindowClass;
    ::RegisterClassExW(&wc);
  }
  std::string_view name() const override { return "gtk"; }

  Answer ShowMessage(const MessageBoxRequest& request) override {
    const int answer = ::MessageBoxW(::GetActiveWindow(), win32::WideLossy(request.text).c_str(),
                                     win32::WideLossy(request.caption).c_str(),
                                     MessageBoxStyle(request));
    return answer == 0 ? request.default_answer : static_cast<Answer>(answer);
  }

  // The form is one of this service's windows, drawn with the controls the component set.
  QuestionReply AskQuestion(const QuestionRequest& request) override {
    if (request.form == nullptr) return Service::AskQuestion(request);
    auto* form = static_cast<Win32Window*>(request.form);
    const int result = form->RunModal();
    QuestionReply reply;
    reply.answer = static_cast<Answer>(result);
    reply.checked = !request.check_box_control.empty() && form->Checked(request.check_box_control);
    return reply;
  }

  std::unique_ptr<Window> NewWindow(std::string_view form_class) override {
    return std::make_unique<Win32Window>(form_class);
  }

  // The primary screen, its work area (without the taskbar) and a dialog frame's size.
  Desktop GetDesktop() override {
    Desktop d;
    d.screen_width = ::GetSystemMetrics(SM_CXSCREEN);
    d.screen_height = ::GetSystemMetrics(SM_CYSCREEN);
    RECT work;
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
      d.work_left = work.left;
      d.work_top = work.top;
      d.work_right = work.right;
      d.work_bottom = work.bottom;
    } else {
      d.work_left = d.work_top = 0;
      d.work_right = d.screen_width;
      d.work_bottom = d.screen_height;
    }
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
    d.frame_width = frame.right - frame.left;
    d.frame_height = frame.bottom - frame.top;
    return d;
  }

  std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request) override {
    return ChooseFileWithDialog(request);
  }

  void ProcessMessages() override {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  void WaitMessages(std::chrono::milliseconds timeout) override {
    // Returns as soon as a message is queued, also one that came before the call.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::max<int64_t>(timeout.count(), 0)),
                                  QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ProcessMessages();
  }
};

}  // namespace

std::unique_ptr<Service> MakeGraphicalUi() { return std::make_unique<Win32Ui>(); }

}  // namespace qv::platform::ui
