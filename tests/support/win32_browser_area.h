// Where a form's browser control draws, for tests of the Windows build.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <oleidl.h>

#include "platform/ui_win32_browser.h"

namespace qv::testing {

// The control's own window, in the form's client coordinates; empty when there is none.
inline RECT BrowserControlArea(HWND form) {
  RECT area{0, 0, 0, 0};
  IWebBrowser2* browser = platform::ui::WebBrowserIn(form);
  IOleWindow* window = nullptr;
  HWND inner = nullptr;
  if (browser != nullptr &&
      SUCCEEDED(browser->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
    window->GetWindow(&inner);
    window->Release();
  }
  if (inner == nullptr) return area;
  ::GetWindowRect(inner, &area);
  ::MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&area), 2);
  return area;
}

}  // namespace qv::testing
