// The notifier's windows drawn by the Windows backend (under Wine, on an X server of the run's
// own): the main window's client size and centred place, the pop-up's size and its place at
// the bottom right of the work area, on top, fading in through a layered window's alpha and
// fading out when closed. The pages go to the system's browser control, which fills each window;
// where it has no engine to show them (Wine without its engine), their areas stay empty.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "notifier/global.h"
#include "notifier/mainform.h"
#include "notifier/msg_list.h"
#include "notifier/test_environment.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "platform/ui_win32_browser.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/win32_browser_area.h"
#include "tests/support/win32_pump.h"

namespace qv::notifier {
namespace {

using namespace std::chrono_literals;

// The desktop as the system tells it, not the fixed one of the other tests.
class ScreenEnvironment : public TestEnvironment {
 public:
  ScreenArea Screen() override { return SystemEnvironment::Screen(); }
};

using qv::testing::PumpWindowMessagesFor;

HWND FormWindow(const std::string& ansi_caption) {
  const std::u16string caption = platform::AnsiToUtf16(ansi_caption);
  return ::FindWindowW(L"QvComponentForm", reinterpret_cast<const wchar_t*>(caption.c_str()));
}

int Alpha(HWND hwnd) {
  if ((::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) == 0) return 255;
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags)) return -1;
  return (flags & LWA_ALPHA) != 0 ? alpha : 255;
}

// The notifier's main window shown by the Windows backend, with one fetched message.
class NotifierWin32WindowsTest : public ::testing::Test {
 protected:
  // The main window's handle; null where no window can be made.
  HWND ShowMainWindow(const std::string& id, const std::string& ansi_title) {
    EXPECT_TRUE(platform::ui::SelectUi("gtk"));  // the Windows backend's windows
    state_.paths = InitPaths(scratch_.path());
    platform::WriteWholeFile(state_.paths.new_msg_xml,
                             "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs><Msg-" + id +
                                 " MsgId=\"" + id + "\" MsgTitle=\"" + ansi_title +
                                 "\" MsgAddress=\"http://127.0.0.1:1/p/a" + id +
                                 ".htm\"/></Msgs>\n");
    form_ = std::make_unique<Tf_qvmsgmainform>(env_, state_,
                                               Tf_qvmsgmainform::Options{"http://127.0.0.1:1/"});
    form_->FormShow();
    PumpWindowMessagesFor(100ms);
    return FormWindow(MainCaption());
  }

  const qv::testing::ScratchFolder scratch_;
  AppState state_;
  ScreenEnvironment env_;
  std::unique_ptr<Tf_qvmsgmainform> form_;
};

TEST_F(NotifierWin32WindowsTest, MainWindowCentredAndPopUpFadingInAtTheBottomRight) {
  const HWND main = ShowMainWindow("1", platform::Ansi("第一条"));
  if (main == nullptr) GTEST_SKIP() << "no window can be made here (no display)";

  RECT work;
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  RECT client;
  RECT frame;
  ASSERT_TRUE(::GetClientRect(main, &client));
  ASSERT_TRUE(::GetWindowRect(main, &frame));
  EXPECT_EQ(client.right - client.left, Tf_qvmsgmainform::kClientWidth);
  EXPECT_EQ(client.bottom - client.top, Tf_qvmsgmainform::kClientHeight);
  EXPECT_NEAR((frame.left + frame.right) / 2.0, (work.left + work.right) / 2.0, 1.0);
  EXPECT_NEAR((frame.top + frame.bottom) / 2.0, (work.top + work.bottom) / 2.0, 1.0);
  EXPECT_TRUE(::IsWindowVisible(main));

  form_->popups().ShowNextUnseen();
  const HWND popup = FormWindow(platform::Ansi("第一条"));
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(::GetClientRect(popup, &client));
  ASSERT_TRUE(::GetWindowRect(popup, &frame));
  EXPECT_EQ(client.right - client.left, Tf_msginfo::kClientWidth);
  EXPECT_EQ(client.bottom - client.top, Tf_msginfo::kClientHeight);
  const int outer_width = frame.right - frame.left;
  const int outer_height = frame.bottom - frame.top;
  EXPECT_EQ(frame.left, ::GetSystemMetrics(SM_CXSCREEN) - outer_width - 5);
  EXPECT_EQ(frame.top, work.bottom - work.top - outer_height - 1);
  EXPECT_NE(::GetWindowLongW(popup, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_TRUE(::IsWindowVisible(popup));
  // Fading in over two seconds: part of the way after one, whole after the rest.
  PumpWindowMessagesFor(1000ms);
  const int halfway = Alpha(popup);
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 255);
  PumpWindowMessagesFor(1300ms);
  EXPECT_EQ(Alpha(popup), 255);

  // Its close box: it fades out and goes.
  ::PostMessageW(popup, WM_CLOSE, 0, 0);
  PumpWindowMessagesFor(100ms);
  EXPECT_TRUE(!::IsWindow(popup) || Alpha(popup) < 255);
  PumpWindowMessagesFor(900ms);
  EXPECT_TRUE(!::IsWindow(popup) || !::IsWindowVisible(popup));
}

// The list page and the pop-up's page each in a browser control filling its window. A page
// that does not load leaves the pop-up opaque and its message unseen.
TEST_F(NotifierWin32WindowsTest, PagesShowInBrowserControlsFillingTheirWindows) {
  const HWND main = ShowMainWindow("7", platform::Ansi("第二条"));
  if (main == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  if (platform::ui::WebBrowserIn(main) == nullptr) {
    GTEST_SKIP() << "no web browser control here: " << platform::ui::LastBrowserFailure();
  }
  RECT area = qv::testing::BrowserControlArea(main);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, Tf_qvmsgmainform::kClientWidth);
  EXPECT_EQ(area.bottom, Tf_qvmsgmainform::kClientHeight);

  form_->popups().ShowNextUnseen();
  const HWND popup = FormWindow(platform::Ansi("第二条"));
  ASSERT_NE(popup, nullptr);
  area = qv::testing::BrowserControlArea(popup);
  EXPECT_EQ(area.right, Tf_msginfo::kClientWidth);
  EXPECT_EQ(area.bottom, Tf_msginfo::kClientHeight);
  PumpWindowMessagesFor(2500ms);
  EXPECT_EQ(Alpha(popup), 255);
  EXPECT_TRUE(
      FindFirstUnseen(MsgListPaths{state_.paths.new_msg_xml, state_.paths.msg_list_xml}).has_value());
}

}  // namespace
}  // namespace qv::notifier
