// Window messages on Windows: the receiving end is a hidden top-level window of the given class
// and caption, which other processes find with FindWindow and post to with PostMessage. Its
// window procedure keeps the close request (WM_CLOSE) and the program's own messages (WM_USER
// to 0x7FFF) in a queue instead of acting on them; the messages reach it through the thread's
// message queue, which the event loop serves. The end of the user's session, as the window
// hears it, is a termination request.
#include <windows.h>

#include <deque>
#include <string>

#include "platform/os_error.h"
#include "platform/termination_win32.h"
#include "platform/wait_time.h"
#include "platform/win32_text.h"
#include "platform/window_messages.h"

namespace qv::platform {
namespace {

bool Kept(UINT message) { return message == WM_CLOSE || (message >= WM_USER && message <= 0x7FFF); }

class HiddenWindow : public MessageWindow {
 public:
  HiddenWindow(std::wstring form_class, HWND hwnd) : class_(std::move(form_class)), hwnd_(hwnd) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~HiddenWindow() override {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }

  std::optional<WindowMessage> Wait(std::chrono::milliseconds timeout) override {
    const auto deadline = DeadlineAfter(std::chrono::steady_clock::now(), timeout);
    for (;;) {
      Pump();
      if (!queue_.empty()) {
        const WindowMessage message = queue_.front();
        queue_.pop_front();
        return message;
      }
      const int left = WaitMilliseconds(std::chrono::steady_clock::now(), deadline);
      if (left <= 0) return std::nullopt;
      ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
  }

  // The messages come through the thread's message queue, which has no descriptor.
  int ReadyHandle() const override { return -1; }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<HiddenWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && Kept(message)) {
      self->queue_.push_back(WindowMessage{static_cast<int32_t>(message),
                                           static_cast<int32_t>(wparam),
                                           static_cast<int32_t>(lparam)});
      return 0;
    }
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION && wparam) win32::RequestTermination();
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }

 private:
  // Dispatches what is waiting in this thread's queue (to every window of the thread).
  static void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  std::wstring class_;
  HWND hwnd_;
  std::deque<WindowMessage> queue_;
};

}  // namespace

std::unique_ptr<MessageWindow> OpenMessageWindow(std::string_view form_class,
                                                 std::string_view caption) {
  const std::wstring wide_class = win32::Wide(form_class);
  const std::wstring wide_caption = win32::Wide(caption);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HiddenWindow::Procedure;
  wc.hInstance = instance;
  wc.lpszClassName = wide_class.c_str();
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw LastOsError("register window class", std::string(form_class));
  }
  // Top-level (a message-only window cannot be found by other processes), never shown.
  const HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, wide_class.c_str(), wide_caption.c_str(),
                                      WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) throw LastOsError("create message window", std::string(caption));
  return std::make_unique<HiddenWindow>(wide_class, hwnd);
}

bool PostWindowMessage(std::string_view form_class, std::string_view caption,
                       const WindowMessage& message) {
  try {
    const HWND hwnd = ::FindWindowW(win32::Wide(form_class).c_str(), win32::Wide(caption).c_str());
    if (hwnd == nullptr) return false;
    return ::PostMessageW(hwnd, static_cast<UINT>(message.message),
                          static_cast<WPARAM>(static_cast<uint32_t>(message.wparam)),
                          static_cast<LPARAM>(message.lparam)) != 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qv::platform
