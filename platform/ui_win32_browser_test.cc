// The system's browser control in a form of the Windows backend.
#include "platform/ui_win32_browser.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/ui.h"
#include "platform/ui_backends.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/win32_browser_area.h"
#include "tests/support/win32_pump.h"

namespace qv::platform::ui {
namespace {

using namespace std::chrono_literals;

// A second listener on the control's notifications, after the form's own: it sees each
// navigation's address and whether the form's listener cancelled it.
class Listener final : public IDispatch {
 public:
  struct Seen {
    DISPID id;
    std::wstring url;
    bool cancelled;
  };
  std::vector<Seen> seen;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    Seen s{id, L"", false};
    if (id == DISPID_BEFORENAVIGATE2 && params->cArgs == 7) {
      const VARIANT& url = params->rgvarg[5];
      if (url.vt == (VT_VARIANT | VT_BYREF) && url.pvarVal->vt == VT_BSTR) {
        s.url = url.pvarVal->bstrVal;
      }
      s.cancelled = *params->rgvarg[0].pboolVal == VARIANT_TRUE;
    }
    seen.push_back(s);
    return S_OK;
  }
};

// A form of the Windows backend with the browser control in it, sent to a local page in a
// folder with a Chinese name; skips where the system has no such control.
class Win32BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = MakeGraphicalUi();
    ASSERT_NE(service_, nullptr);
    const std::string folder = JoinPath(scratch_.path(), Ansi("消息"));
    ASSERT_TRUE(CreateDirectories(folder));
    page_ = JoinPath(folder, "msg.html");
    WriteWholeFile(page_, "<html><body><a href=\"http://127.0.0.1:1/a.htm\">a</a></body></html>");
    form_ = service_->NewWindow("Tmain");
    form_->Set("", "Caption", "browser under test");
    form_->Set("", "ClientWidth", "326");
    form_->Set("", "ClientHeight", "316");
    form_->SetEventHandler([this](const Event& e) { events_.push_back(e); });
    form_->Show();
    hwnd_ = ::FindWindowW(L"QvComponentForm", L"browser under test");
    if (hwnd_ == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
    form_->Set("wb", "Navigate", page_);
    browser_ = WebBrowserIn(hwnd_);
    if (browser_ == nullptr) {
      GTEST_SKIP() << "no web browser control on this system: " << LastBrowserFailure();
    }
  }

  // Serves messages until the form has raised `name` `count` times, or 20 s have passed.
  std::vector<std::string> WaitForEvents(const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> args;
    while (std::chrono::steady_clock::now() < end) {
      args.clear();
      for (const Event& e : events_) {
        if (e.control == "wb" && e.name == name) args.push_back(e.arg);
      }
      if (!args.empty()) break;
      qv::testing::PumpWindowMessagesFor(20ms);
    }
    return args;
  }


  qv::testing::ScratchFolder scratch_;
  std::unique_ptr<Service> service_;
  std::string page_;
  std::unique_ptr<Window> form_;
  std::vector<Event> events_;
  HWND hwnd_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
};

TEST_F(Win32BrowserTest, FillsTheClientAreaAndFollowsItsSize) {
  qv::testing::PumpWindowMessagesFor(100ms);
  RECT area = qv::testing::BrowserControlArea(hwnd_);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 326);
  EXPECT_EQ(area.bottom, 316);
  form_->Set("", "ClientWidth", "250");
  form_->Set("", "ClientHeight", "158");
  qv::testing::PumpWindowMessagesFor(100ms);
  area = qv::testing::BrowserControlArea(hwnd_);
  EXPECT_EQ(area.right, 250);
  EXPECT_EQ(area.bottom, 158);
}

// Whoever begins a navigation (here the control itself, as a page's link or script would),
// only web pages, the blank page and the local page the control was sent to go through.
TEST_F(Win32BrowserTest, NavigationsToAnythingButWebPagesAndTheLocalPageAreCancelled) {
  qv::testing::PumpWindowMessagesFor(100ms);
  const std::u16string local_url = u"file:///" + AnsiToUtf16(page_);
  std::wstring local(local_url.begin(), local_url.end());
  for (wchar_t& c : local) {
    if (c == L'\\') c = L'/';
  }
  Listener listener;
  IConnectionPointContainer* points = nullptr;
  ASSERT_EQ(browser_->QueryInterface(IID_IConnectionPointContainer,
                                     reinterpret_cast<void**>(&points)),
            S_OK);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &point), S_OK);
  points->Release();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&listener, &cookie), S_OK);
  struct Case {
    std::wstring address;
    bool cancelled;
  } cases[] = {
      {L"file:///C:/windows/win.ini", true},
      {L"C:\\windows\\win.ini", true},
      {local + L".evil", true},
      {L"javascript:alert(1)", true},
      {L"res://ieframe.dll/navcancl.htm", true},
      {L"mk:@MSITStore:C:/x.chm::/a.htm", true},
      {L"about:blank", false},
      {L"HTTP://127.0.0.1:1/a.htm", false},
      {local, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address.begin(), c.address.end()));
    listener.seen.clear();
    BSTR address = ::SysAllocString(c.address.c_str());
    VARIANT empty;
    ::VariantInit(&empty);
    browser_->Navigate(address, &empty, &empty, &empty, &empty);
    ::SysFreeString(address);
    qv::testing::PumpWindowMessagesFor(50ms);
    bool asked = false;
    for (const Listener::Seen& s : listener.seen) {
      if (s.id != DISPID_BEFORENAVIGATE2) continue;
      asked = true;
      EXPECT_EQ(s.cancelled, c.cancelled);
    }
    EXPECT_TRUE(asked);
  }
  point->Unadvise(cookie);
  point->Release();
}

// A page that does not load is reported once, with "0"; leaving it for the blank page ("") is
// not reported at all. Texts come as CP936: the control's status texts name the local page's
// Chinese folder.
TEST_F(Win32BrowserTest, FailedPagesCompleteOnceAndTheBlankPageOfACloseNever) {
  const std::vector<std::string> first = WaitForEvents("DocumentComplete");
  ASSERT_EQ(first.size(), 1u);
  bool folder_named = false;
  for (const Event& e : events_) {
    if (e.name == "StatusTextChange" && e.arg.find(Ansi("消息")) != std::string::npos) {
      folder_named = true;
    }
  }
  if (first[0] == "4") {
    GTEST_SKIP() << "the control loads pages here; its failures are tested where it cannot";
  }
  EXPECT_TRUE(folder_named);
  events_.clear();
  form_->Set("wb", "Navigate", "http://127.0.0.1:1/a.htm");
  EXPECT_EQ(WaitForEvents("DocumentComplete"), std::vector<std::string>{"0"});
  qv::testing::PumpWindowMessagesFor(500ms);
  EXPECT_EQ(WaitForEvents("DocumentComplete"), std::vector<std::string>{"0"});
  events_.clear();
  form_->Set("wb", "Navigate", "");
  qv::testing::PumpWindowMessagesFor(500ms);
  for (const Event& e : events_) EXPECT_NE(e.name, "DocumentComplete");
}

// A page that loads is reported with "4": only where the control has an engine to show pages.
TEST_F(Win32BrowserTest, TheBlankPageCompletesWithFour) {
  WaitForEvents("DocumentComplete");
  events_.clear();
  form_->Set("wb", "Navigate", "about:blank");
  const std::vector<std::string> completed = WaitForEvents("DocumentComplete");
  ASSERT_EQ(completed.size(), 1u);
  if (completed[0] == "0") {
    GTEST_SKIP() << "the control has no HTML engine here (Wine without its engine): no page loads";
  }
  EXPECT_EQ(completed[0], "4");
}

// The form freed by its handler of each kind of the control's notifications: the control ends
// after the notification has returned, the window goes, and nothing more is raised.
TEST_F(Win32BrowserTest, AFormFreedFromItsOwnNotificationGoesCleanly) {
  WaitForEvents("DocumentComplete");
  form_.reset();
  for (const char* freeing : {"StatusTextChange", "DocumentComplete"}) {
    SCOPED_TRACE(freeing);
    form_ = service_->NewWindow("Tmain");
    form_->Set("", "Caption", "browser freed");
    form_->Show();
    const HWND hwnd = ::FindWindowW(L"QvComponentForm", L"browser freed");
    ASSERT_NE(hwnd, nullptr);
    int raised_after = 0;
    bool freed = false;
    form_->SetEventHandler([&](const Event& e) {
      if (freed) {
        ++raised_after;
      } else if (e.control == "wb" && e.name == freeing) {
        freed = true;
        form_.reset();
      }
    });
    form_->Set("wb", "Navigate", "http://127.0.0.1:1/a.htm");
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!freed && std::chrono::steady_clock::now() < end) {
      qv::testing::PumpWindowMessagesFor(20ms);
    }
    ASSERT_TRUE(freed);
    qv::testing::PumpWindowMessagesFor(500ms);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(raised_after, 0);
  }
}

// Where the control cannot be made (here COM is already in another mode on the window's
// thread), "Navigate" leaves the area empty: no control, no event, and the window works on.
TEST(Win32BrowserMissingTest, TheWindowWorksOnWithoutTheControl) {
  const std::unique_ptr<Service> service = MakeGraphicalUi();
  ASSERT_NE(service, nullptr);
  std::thread thread([&] {
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::unique_ptr<Window> form = service->NewWindow("Tf_msginfo");
    form->Set("", "Caption", "no browser here");
    int events = 0;
    form->SetEventHandler([&](const Event&) { ++events; });
    form->Show();
    const HWND hwnd = ::FindWindowW(L"QvComponentForm", L"no browser here");
    if (hwnd != nullptr) {
      form->Set("WebBrowser", "Navigate", "http://127.0.0.1:1/a.htm");
      form->Set("WebBrowser", "Navigate", "");
      EXPECT_EQ(WebBrowserIn(hwnd), nullptr);
      EXPECT_NE(LastBrowserFailure().find("OleInitialize"), std::string::npos);
      form->Set("", "Caption", "still here");
      qv::testing::PumpWindowMessagesFor(200ms);
      wchar_t caption[32] = L"";
      ::GetWindowTextW(hwnd, caption, 32);
      EXPECT_EQ(std::wstring(caption), L"still here");
      EXPECT_EQ(events, 0);
      form.reset();
      EXPECT_FALSE(::IsWindow(hwnd));
    }
    ::CoUninitialize();
  });
  thread.join();
}

}  // namespace
}  // namespace qv::platform::ui
