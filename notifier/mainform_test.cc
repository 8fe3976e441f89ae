// The main window and the pop-up through the scripted UI: messages, link clicks, the pop-up's
// life and what it records.
#include "notifier/mainform.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "notifier/ini_file.h"
#include "notifier/msg_list.h"
#include "notifier/polling.h"
#include "notifier/test_environment.h"
#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "tests/support/scratch_folder.h"

namespace qv::notifier {
namespace {

using platform::ui::Event;
using platform::ui::Script;

// A loopback base address. No test here runs a polling cycle, so it only fills the options.
constexpr const char* kServer = "http://127.0.0.1:1/";

class MainFormTest : public NotifierTest {
 protected:
  // Writes new_msg_xml as a GB2312-declared Msgs document holding the given message elements.
  void WriteFetched(const std::string& messages) {
    Write(paths().new_msg_xml,
          "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs>" + messages + "</Msgs>\n");
  }
  // auto_mode is set before construction because the constructor reads it for the window's alpha
  // value. FormShow is then called, as main does.
  std::unique_ptr<Tf_qvmsgmainform> Form(bool auto_mode) {
    state_.auto_mode = auto_mode;
    auto form =
        std::make_unique<Tf_qvmsgmainform>(env_, state_, Tf_qvmsgmainform::Options{kServer});
    form->FormShow();
    return form;
  }
  std::string Prop(int32_t window, const char* control, const char* property) const {
    return Script()->Property(window, control, property);
  }
  // Counts exact matches of one line in the scripted backend's record log, such as "destroy|"
  // followed by a window id.
  int CountRecords(const std::string& line) const {
    const auto records = Script()->Records();
    return static_cast<int>(std::count(records.begin(), records.end(), line));
  }
  // Replays the backend's order of events: the hovered link's status text first, then the
  // NewWindow2 request that makes the form open it.
  void Click(Tf_qvmsgmainform& form, const std::string& link) {
    Script()->Send(form.window_id(), Event{"wb", "StatusTextChange", link});
    Script()->Send(form.window_id(), Event{"wb", "NewWindow2", ""});
  }
  static void Send(int32_t window, const char* control, const char* name, const char* arg = "") {
    Script()->Send(window, Event{control, name, arg});
  }
  // Empty while msg_list_xml has not been written, that is, while nothing has been recorded yet.
  std::string Kept() const {
    return platform::FileExists(paths().msg_list_xml) ? Read(paths().msg_list_xml) : "";
  }

  // Only the first message carries MsgValidDate, so the pop-up for the second has no valid date.
  const std::string kTwo =
      "<Msg-1 MsgId=\"1\" MsgTitle=\"one\" MsgAddress=\"http://h/1.htm\" MsgContent=\"c1\" "
      "MsgValidDate=\"v1\"/>"
      "<Msg-2 MsgId=\"2\" MsgTitle=\"two\" MsgAddress=\"http://h/2.htm\" MsgContent=\"c2\"/>";
};

// User mode is opaque with the list page loaded and the timer enabled; background mode is
// transparent and off the taskbar.
TEST_F(MainFormTest, WindowAndModes) {
  auto user = Form(false);
  const int32_t id = user->window_id();
  EXPECT_EQ(Prop(id, "", "Caption"), platform::Ansi("Qavel消息"));
  EXPECT_EQ(Prop(id, "", "ClientWidth"), "326");
  EXPECT_EQ(Prop(id, "", "AlphaBlendValue"), "255");
  EXPECT_EQ(Prop(id, "wb", "Navigate"), paths().msg_html);
  EXPECT_TRUE(user->Timer1().enabled());
  // The first form is destroyed before the second is made, so the two windows never coexist.
  user.reset();
  auto background = Form(true);
  EXPECT_EQ(Prop(background->window_id(), "", "AlphaBlendValue"), "0");
  EXPECT_EQ(Prop(background->window_id(), "", "TaskbarEntry"), "0");
}

TEST_F(MainFormTest, HandOverMakesTheWindowTheUsersForGood) {
  auto form = Form(true);
  const int32_t id = form->window_id();
  WriteFetched(kTwo);
  Send(id, "", "Close");  // ignored in background mode
  // Neither the backend's Close event nor the close message ends the program while auto_mode is
  // set.
  form->Dispatch({kCloseMessage, 0, 0});
  EXPECT_EQ(env_.exits, 0);

  form->Dispatch({kHandOverMessage, 0, 0});
  EXPECT_FALSE(state_.auto_mode);
  EXPECT_EQ(Prop(id, "", "AlphaBlendValue"), "255");
  EXPECT_EQ(Prop(id, "", "TaskbarEntry"), "1");
  EXPECT_EQ(Prop(id, "", "FormStyle"), "fsStayOnTop");
  // The hand-over rebuilt the page from the fetched file, so the second message's address appears
  // in it.
  EXPECT_NE(Read(paths().msg_html).find("http://h/2.htm"), std::string::npos);

  form->Dispatch({kHandOverMessage, 0, 0});  // again in user mode: the same
  EXPECT_FALSE(state_.auto_mode);
  // After the hand-over, a close ends the program exactly once.
  form->Dispatch({kCloseMessage, 0, 0});
  EXPECT_EQ(env_.exits, 1);
}

// Runs the same checks in both modes. The form is rebuilt and the exit count reset on each pass.
TEST_F(MainFormTest, HostCheckEndsOnlyWhenTheHostIsGone) {
  for (bool auto_mode : {true, false}) {
    SCOPED_TRACE(auto_mode);
    env_.exits = 0;
    auto form = Form(auto_mode);
    env_.host_running = true;
    form->Dispatch({kHostCheckMessage, 0, 0});
    EXPECT_EQ(env_.exits, 0);
    env_.host_running = false;
    form->Dispatch({kHostCheckMessage, 0, 0});
    EXPECT_EQ(env_.exits, 1);
  }
}

TEST_F(MainFormTest, ALinkClickOpensThePopUpWithTheSectionsData) {
  WriteFetched(kTwo);
  auto form = Form(false);
  Click(*form, "http://h/1.htm");
  Tf_msginfo* popup = form->popups().open();
  ASSERT_NE(popup, nullptr);
  const int32_t id = popup->window_id();
  EXPECT_EQ(Prop(id, "", "Caption"), "one");
  EXPECT_EQ(Prop(id, "", "AlphaBlendValue"), "0");
  // Expected position worked out: Left 1024 - 256 - 5 = 763 and Top 728 - 187 - 1 = 540.
  EXPECT_EQ(Prop(id, "", "Left"), std::to_string(1024 - 256 - 5));
  EXPECT_EQ(Prop(id, "", "Top"), std::to_string(728 - 187 - 1));
  EXPECT_EQ(Prop(id, "WebBrowser", "Navigate"), "http://h/1.htm");
  EXPECT_EQ(popup->FValidDate, "v1");
  EXPECT_EQ(popup->FContent, "c1");

  // A second click replaces the pop-up at once.
  Click(*form, "http://h/2.htm");
  // The replaced pop-up is destroyed at the click itself, not at the later Reap.
  EXPECT_EQ(CountRecords("destroy|" + std::to_string(id)), 1);
  ASSERT_NE(form->popups().open(), nullptr);
  EXPECT_EQ(form->popups().open()->FTitle, "two");
  form->popups().Reap();

  // The page itself under the mouse opens nothing.
  Click(*form, paths().msg_html);
  EXPECT_EQ(form->popups().open()->FTitle, "two");
}

// Both addresses end in n.htm, so they share one lookup key. The later message's data wins, yet
// the pop-up navigates to the clicked address, and that address is what gets recorded.
TEST_F(MainFormTest, LinksSharingAKeyShowTheirOwnPageWithTheLaterData) {
  WriteFetched(
      "<Msg-1 MsgId=\"1\" MsgTitle=\"first\" MsgAddress=\"http://a/n.htm\"/>"
      "<Msg-2 MsgId=\"2\" MsgTitle=\"second\" MsgAddress=\"http://b/n.htm\"/>");
  auto form = Form(false);
  Click(*form, "http://a/n.htm");
  Tf_msginfo* popup = form->popups().open();
  EXPECT_EQ(popup->FTitle, "second");
  EXPECT_EQ(popup->FMsgId, "2");
  EXPECT_EQ(Prop(popup->window_id(), "WebBrowser", "Navigate"), "http://a/n.htm");
  Send(popup->window_id(), "WebBrowser", "DocumentComplete", "4");
  EXPECT_NE(Kept().find("MsgAddress=\"http://a/n.htm\""), std::string::npos);
}

// Blanks at both ends of the address stay part of the key, and the section is still found.
TEST_F(MainFormTest, APageKeyWithBlanksAroundItFindsItsSection) {
  WriteFetched("<Msg-1 MsgId=\"1\" MsgTitle=\"spaced\" MsgAddress=\"http://h/ a b.htm \"/>");
  auto form = Form(false);
  Click(*form, "http://h/ a b.htm ");
  ASSERT_NE(form->popups().open(), nullptr);
  EXPECT_EQ(form->popups().open()->FTitle, "spaced");
  EXPECT_EQ(form->popups().open()->FMsgId, "1");
}

// The title of 3000 'x' comes back as 2047. For the content, a 2047-byte cut would split a
// character, so the cut stops at byte 2046. msgconent is the key name the form reads.
TEST_F(MainFormTest, LongSectionValuesComeBackCutTo2047Bytes) {
  std::string chinese;
  for (int i = 0; i < 1500; ++i) chinese += platform::Ansi("中");
  Write(paths().html_cfg_ini, "[long.htm]\r\nmsgid=5\r\nmsgtitle=" + std::string(3000, 'x') +
                                  "\r\nmsgconent=" + chinese + "\r\n");
  auto form = Form(false);
  Click(*form, "http://h/long.htm");
  Tf_msginfo* popup = form->popups().open();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->FTitle, std::string(2047, 'x'));
  // 2047 bytes would end in half a character: the cut keeps whole characters.
  EXPECT_EQ(popup->FContent, chinese.substr(0, 2046));
  Send(popup->window_id(), "WebBrowser", "DocumentComplete", "4");
  // The record stores the cut title as MsgValue, at 2047 bytes.
  EXPECT_NE(Kept().find("MsgValue=\"" + std::string(2047, 'x') + "\""), std::string::npos);
}

// Ready state 3 records nothing. State 4 records the message with its title as MsgValue, and a
// second state 4 leaves the kept file byte for byte the same.
TEST_F(MainFormTest, RecordedOnlyOnceTheDocumentIsComplete) {
  WriteFetched(kTwo);
  auto form = Form(false);
  Click(*form, "http://h/1.htm");
  const int32_t id = form->popups().open()->window_id();
  Send(id, "WebBrowser", "DocumentComplete", "3");
  EXPECT_EQ(Prop(id, "", "AlphaBlend"), "0");
  EXPECT_EQ(Kept().find("Msg-1"), std::string::npos);
  Send(id, "WebBrowser", "DocumentComplete", "4");
  const std::string kept = Kept();
  EXPECT_NE(kept.find("<Msg-1 MsgId=\"1\" MsgValue=\"one\""), std::string::npos);
  Send(id, "WebBrowser", "DocumentComplete", "4");  // loaded again: not twice
  EXPECT_EQ(Kept(), kept);
}

// In user mode a close hides and destroys the pop-up, clears its browser and opens no next
// message, leaving no pop-up form window.
TEST_F(MainFormTest, ClosingInUserModeOpensNothing) {
  WriteFetched(kTwo);
  auto form = Form(false);
  Click(*form, "http://h/1.htm");
  const int32_t id = form->popups().open()->window_id();
  Send(id, "", "Close");
  EXPECT_EQ(form->popups().open(), nullptr);
  EXPECT_EQ(Prop(id, "WebBrowser", "Navigate"), "");
  EXPECT_EQ(CountRecords("hide|" + std::to_string(id)), 1);
  EXPECT_EQ(CountRecords("destroy|" + std::to_string(id)), 1);
  EXPECT_EQ(Script()->FindFormWindow(kMsgInfoFormClass), 0);
}

// In background mode each close opens the next unseen message. The first is complete and recorded,
// so the second follows. The second is closed before completing, so it stays unseen and returns as
// the third window. Once that is recorded with the remnant flag set, the close shows nothing and
// writes the flag as "0".
TEST_F(MainFormTest, BackgroundClosesWalkThroughTheUnseenMessages) {
  WriteFetched(kTwo);
  auto form = Form(true);
  form->popups().ShowNextUnseen();
  const int32_t first = form->popups().open()->window_id();
  EXPECT_EQ(form->popups().open()->FUrl, "http://h/1.htm");
  Send(first, "WebBrowser", "DocumentComplete", "4");
  Send(first, "", "Close");
  form->popups().Reap();
  EXPECT_EQ(CountRecords("destroy|" + std::to_string(first)), 1);
  ASSERT_NE(form->popups().open(), nullptr);
  const int32_t second = form->popups().open()->window_id();
  EXPECT_EQ(form->popups().open()->FTitle, "two");

  // Not loaded completely: still unseen, so it comes back on close.
  Send(second, "", "Close");
  form->popups().Reap();
  EXPECT_EQ(CountRecords("destroy|" + std::to_string(second)), 1);
  ASSERT_NE(form->popups().open(), nullptr);
  const int32_t third = form->popups().open()->window_id();
  EXPECT_EQ(form->popups().open()->FMsgId, "2");
  Send(third, "WebBrowser", "DocumentComplete", "4");
  IniFile(paths().cfg_ini).WriteBool(kMsgSection, kRemnantKey, true);
  Send(third, "", "Close");
  EXPECT_EQ(form->popups().open(), nullptr);
  EXPECT_EQ(CountRecords("destroy|" + std::to_string(third)), 1);
  EXPECT_EQ(IniFile(paths().cfg_ini).ReadString(kMsgSection, kRemnantKey, ""), "0");
}

// A malformed msg_list_xml makes finding the next message fail. The failure appears as a
// "message|" record, yet the closing pop-up is still destroyed and the remnant flag written as
// "0".
TEST_F(MainFormTest, AFailingNextMessageIsReportedAndTheClosingPopUpStillFreed) {
  WriteFetched(kTwo);
  auto form = Form(true);
  form->popups().ShowNextUnseen();
  const int32_t id = form->popups().open()->window_id();
  Write(paths().msg_list_xml, "<broken");
  Send(id, "", "Close");
  EXPECT_EQ(form->popups().open(), nullptr);
  EXPECT_EQ(CountRecords("destroy|" + std::to_string(id)), 1);
  const auto records = Script()->Records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const std::string& r) { return r.rfind("message|", 0) == 0; }));
  EXPECT_EQ(IniFile(paths().cfg_ini).ReadString(kMsgSection, kRemnantKey, ""), "0");
}

// A javascript: address and a file address are both shown as about:blank, while an HTTPS address
// in capitals is kept. Completing each pop-up lets the next call advance to the following message.
TEST_F(MainFormTest, OnlyWebAddressesAreShown) {
  WriteFetched(
      "<Msg-1 MsgId=\"1\" MsgAddress=\"javascript:alert(1)\"/>"
      "<Msg-2 MsgId=\"2\" MsgAddress=\"file:///etc/passwd\"/>"
      "<Msg-3 MsgId=\"3\" MsgAddress=\"HTTPS://h/ok\"/>");
  auto form = Form(true);
  for (const char* shown : {"about:blank", "about:blank", "HTTPS://h/ok"}) {
    form->popups().ShowNextUnseen();
    const int32_t id = form->popups().open()->window_id();
    EXPECT_EQ(Prop(id, "WebBrowser", "Navigate"), shown);
    Send(id, "WebBrowser", "DocumentComplete", "4");
  }
}

TEST(InitPathsTest, FindsTheUpdateFolderInAnyCaseOrCreatesIt) {
  const qv::testing::ScratchFolder scratch;
  // Compared with '/' between names, whichever separator the system puts there.
  const auto slashed = [](const std::string& path) { return platform::ReplaceChar(path, '\\', '/'); };
  const std::string root = slashed(scratch.path());
  // A base without a trailing slash gets one, and the missing update folder is created beneath it.
  // bullet_image lies under bg, beside update rather than inside it.
  const NotifierPaths created = InitPaths(root + "/a/b");
  EXPECT_EQ(slashed(created.app_dir), root + "/a/b/");
  EXPECT_TRUE(platform::DirectoryExists(root + "/a/b/update"));
  EXPECT_EQ(slashed(created.cfg_ini), root + "/a/b/update/cfg.ini");
  EXPECT_EQ(slashed(created.bullet_image), root + "/a/b/bg/jt.jpg");
  ASSERT_TRUE(platform::CreateDirectories(root + "/c/UpDate"));
  // The base already ends in '/', and no second slash is added. The existing UpDate folder is
  // matched whatever its case.
  const NotifierPaths found = InitPaths(root + "/c/");
  EXPECT_EQ(slashed(found.new_msg_xml), root + "/c/UpDate/NewMsg.xml");
  // The folder found is used as it is; no second one is made beside it.
  const auto entries = platform::ListDirectory(root + "/c");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "UpDate");
}

// Only a whole argument equal to -A in either case, at any position, turns on background mode;
// "/A" and "-AB" do not.
TEST(ParseAutoModeTest, OnlyTheWholeSwitchInAnyCase) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(ParseAutoMode(Args{"-A"}));
  EXPECT_TRUE(ParseAutoMode(Args{"x", "-a"}));
  EXPECT_FALSE(ParseAutoMode(Args{"/A"}));
  EXPECT_FALSE(ParseAutoMode(Args{"-AB"}));
  EXPECT_FALSE(ParseAutoMode(Args{}));
}

}  // namespace
}  // namespace qv::notifier
