// The notifier's real windows on an X server of the test's own: the list page from the
// generated msg.html, a hovered link reported by a synthetic pointer, a click opening the
// pop-up at the bottom right of the work area with its page from a loopback server, the
// message recorded once its page is complete, and in background mode an invisible main window
// and a close that opens the next unseen message.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "notifier/mainform.h"
#include "notifier/test_environment.h"
#include "platform/code_page.h"
#include "platform/ui_gtk.h"
#include "tests/support/local_http_server.h"
#include "tests/support/gtk_display.h"
#include "tests/support/xvfb.h"

namespace qv::notifier {
namespace {

using namespace std::chrono_literals;
namespace gtk = platform::ui::gtk;

using qv::testing::PumpFor;
using qv::testing::PumpUntil;

// The desktop as the screen tells it, not the fixed one of the other tests.
class ScreenEnvironment : public TestEnvironment {
 public:
  ScreenArea Screen() override { return SystemEnvironment::Screen(); }
};

class NotifierWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QV_NEED_GTK_DISPLAY();
    state_.paths = InitPaths(scratch_.path());
    for (const char* page : {"/p/a1.htm", "/p/a2.htm"}) {
      server_.server().Get(page, [page](const httplib::Request&, httplib::Response& response) {
        response.set_content(platform::Ansi("<html><body>消息页 ") + page + "</body></html>",
                             "text/html; charset=GBK");
      });
    }
    platform::WriteWholeFile(
        state_.paths.new_msg_xml,
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs>"
        "<Msg-1 MsgId=\"1\" MsgTitle=\"one\" MsgAddress=\"" + Address(1) + "\" MsgContent=\"" +
            platform::Ansi("第一条消息") + "\"/>"
        "<Msg-2 MsgId=\"2\" MsgTitle=\"two\" MsgAddress=\"" + Address(2) + "\" MsgContent=\"" +
            platform::Ansi("第二条消息") + "\"/></Msgs>\n");
  }

  std::string Address(int n) const { return server_.base() + "p/a" + std::to_string(n) + ".htm"; }
  std::unique_ptr<Tf_qvmsgmainform> Form(bool auto_mode) {
    state_.auto_mode = auto_mode;
    auto form = std::make_unique<Tf_qvmsgmainform>(env_, state_,
                                                   Tf_qvmsgmainform::Options{"http://127.0.0.1:1/"});
    form->FormShow();
    return form;
  }
  bool Recorded(int n) const {
    return platform::FileExists(state_.paths.msg_list_xml) &&
           platform::ReadWholeFile(state_.paths.msg_list_xml)
                   .find("<Msg-" + std::to_string(n) + " ") != std::string::npos;
  }
  static gtk::WindowState State(int32_t id) {
    return gtk::Inspect(id).value_or(gtk::WindowState{});
  }

  qv::testing::ScratchFolder scratch_;
  qv::testing::LocalHttpServer server_;
  AppState state_;
  ScreenEnvironment env_;
};

TEST_F(NotifierWindowsTest, AClickOnTheListPageOpensThePopUpAndRecordsItsMessage) {
  auto form = Form(false);
  const int32_t main = form->window_id();
  ASSERT_TRUE(PumpUntil([&] {
    return State(main).mapped && gtk::EvaluateInWebView(main, "document.links.length") == "2";
  }));
  const platform::ui::Desktop desktop = platform::ui::Ui().GetDesktop();
  EXPECT_EQ(State(main).x, (desktop.screen_width - 326) / 2);
  EXPECT_EQ(State(main).y, (desktop.screen_height - 316) / 2);
  EXPECT_EQ(gtk::EvaluateInWebView(main, "document.links[0].textContent"), "第一条消息 ");  // read as GBK

  // The pointer on the first link: its address becomes the last status text.
  const int x = std::stoi(gtk::EvaluateInWebView(main, "document.links[0].getBoundingClientRect().left"));
  const int y = std::stoi(gtk::EvaluateInWebView(main, "document.links[0].getBoundingClientRect().top"));
  qv::testing::RunCommand("xdotool mousemove " + std::to_string(State(main).x + x + 4) + " " +
                          std::to_string(State(main).y + y + 4));
  ASSERT_TRUE(PumpUntil([&] { return form->LastStatusText() == Address(1); }));

  qv::testing::RunCommand("xdotool click 1");
  ASSERT_TRUE(PumpUntil([&] { return form->popups().open() != nullptr; }));
  const int32_t popup = form->popups().open()->window_id();
  ASSERT_TRUE(PumpUntil([&] { return Recorded(1); })) << "recorded once its page is complete";
  const gtk::WindowState state = State(popup);
  EXPECT_TRUE(state.mapped);
  EXPECT_TRUE(state.keep_above);
  EXPECT_EQ(state.title, "one");
  EXPECT_EQ(state.web_uri, Address(1));
  EXPECT_EQ(state.x, desktop.screen_width - 250 - desktop.frame_width - 5);
  EXPECT_EQ(state.y, desktop.work_bottom - desktop.work_top - 158 - desktop.frame_height - 1);
  EXPECT_FALSE(Recorded(2));
}

TEST_F(NotifierWindowsTest, InBackgroundModeClosingThePopUpOpensTheNextUnseenMessage) {
  auto form = Form(true);
  const int32_t main = form->window_id();
  form->popups().ShowNextUnseen();
  ASSERT_NE(form->popups().open(), nullptr);
  const int32_t first = form->popups().open()->window_id();
  ASSERT_TRUE(PumpUntil([&] { return Recorded(1); }));
  EXPECT_FALSE(State(main).mapped) << "the main window of background mode is never mapped";

  gtk::RequestClose(first);
  ASSERT_TRUE(PumpUntil([&] {
    return form->popups().open() != nullptr && form->popups().open()->window_id() != first;
  }));
  EXPECT_EQ(form->popups().open()->FMsgId, "2");
  ASSERT_TRUE(PumpUntil([&] { return Recorded(2); }));
  form->popups().Reap();
  EXPECT_FALSE(gtk::Inspect(first).has_value());
  EXPECT_FALSE(State(main).mapped);
}

// A message whose page does not load (nothing listens at its address) is not recorded: the
// pop-up turns opaque on the failed completion and shows a fixed text of ours, not the
// engine's own page, and the message stays unseen.
TEST_F(NotifierWindowsTest, AMessageWhosePageFailsToLoadIsNotRecorded) {
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(qv::testing::ClosedPort()) + "/p/gone.htm";
  platform::WriteWholeFile(state_.paths.new_msg_xml,
                           "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs><Msg-7 MsgId=\"7\" "
                           "MsgTitle=\"gone\" MsgAddress=\"" + closed + "\"/></Msgs>\n");
  auto form = Form(true);
  form->popups().ShowNextUnseen();
  ASSERT_NE(form->popups().open(), nullptr);
  const int32_t popup = form->popups().open()->window_id();
  // Opaque once the failed completion has been handled (at the end of the fade-in).
  ASSERT_TRUE(PumpUntil([&] { return State(popup).opacity == 1.0; }));
  ASSERT_TRUE(PumpUntil([&] {
    return gtk::EvaluateInWebView(popup, "document.body.textContent").find("无法打开消息页面") !=
           std::string::npos;
  }));
  PumpFor(200ms);
  EXPECT_FALSE(Recorded(7));
}

}  // namespace
}  // namespace qv::notifier
