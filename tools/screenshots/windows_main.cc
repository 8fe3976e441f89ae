// qv_screenshots_win32 OUT_DIR: the notifier's windows drawn by the Windows backend (the main
// window and the pop-up, their page areas empty where the system has no browser engine), each
// saved as a PNG file in OUT_DIR through GDI+. scripts/screenshots-windows.sh runs it under Wine
// on an X server of its own.
#include <windows.h>
// GDI+ after the system headers it needs (the lean system header leaves out the COM ones).
#include <objidl.h>
#include <gdiplus.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "notifier/environment.h"
#include "notifier/global.h"
#include "notifier/mainform.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/win32_pump.h"

namespace {

using namespace std::chrono_literals;

using qv::testing::PumpWindowMessagesFor;

std::wstring Wide(const std::string& ansi) {
  const std::u16string wide = qv::platform::AnsiToUtf16(ansi);
  return std::wstring(wide.begin(), wide.end());
}

HWND FormWindow(const std::string& ansi_caption) {
  return ::FindWindowW(L"QvComponentForm", Wide(ansi_caption).c_str());
}

// The window as it is on the screen, frame included, saved as PNG.
bool Save(HWND hwnd, const std::string& path) {
  RECT r;
  if (hwnd == nullptr || !::GetWindowRect(hwnd, &r)) return false;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  const HDC screen = ::GetDC(nullptr);
  const HDC memory = ::CreateCompatibleDC(screen);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
  const HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
  ::SelectObject(memory, old);
  // The PNG encoder of GDI+.
  const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  bool saved = false;
  {
    Gdiplus::Bitmap image(bitmap, nullptr);
    saved = image.Save(Wide(path).c_str(), &png, nullptr) == Gdiplus::Ok;
  }
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_screenshots_win32 OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  Gdiplus::GdiplusStartupInput startup;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &startup, nullptr) != Gdiplus::Ok) return 1;
  int failures = 0;
  {
    qv::platform::ui::SelectUi("gtk");  // the Windows backend's windows
    const qv::testing::ScratchFolder scratch;
    qv::notifier::AppState state;
    state.paths = qv::notifier::InitPaths(scratch.path());
    qv::platform::WriteWholeFile(
        state.paths.new_msg_xml,
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs><Msg-1 MsgId=\"1\" MsgTitle=\"" +
            qv::platform::Ansi("关于定额调整的通知") +
            "\" MsgAddress=\"http://127.0.0.1:1/p/a1.htm\" MsgContent=\"" +
            qv::platform::Ansi("第一条消息") + "\"/></Msgs>\n");
    qv::notifier::SystemEnvironment env{qv::notifier::SystemSettings{}};
    auto form = std::make_unique<qv::notifier::Tf_qvmsgmainform>(
        env, state, qv::notifier::Tf_qvmsgmainform::Options{"http://127.0.0.1:1/"});
    form->FormShow();
    PumpWindowMessagesFor(500ms);
    if (!Save(FormWindow(qv::notifier::MainCaption()), out + "/lumenote_list_windows.png")) {
      ++failures;
    }
    form->popups().ShowNextUnseen();
    PumpWindowMessagesFor(2500ms);  // faded in
    if (!Save(FormWindow(qv::platform::Ansi("关于定额调整的通知")),
              out + "/lumenote_popup_windows.png")) {
      ++failures;
    }
  }
  Gdiplus::GdiplusShutdown(token);
  if (failures != 0) std::fprintf(stderr, "qv_screenshots_win32: %d windows not saved\n", failures);
  return failures == 0 ? 0 : 1;
}
