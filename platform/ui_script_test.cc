/*
 * Tests the scripted backend through both the C++ service and the C API. The death test runs in a
 * child that starts the program anew, so the environment alone chooses the backend there. The
 * other tests select "script" and call Reset first, since the backend is chosen once per process
 * and its records, queues and window ids carry over from test to test. They check queued answers,
 * record lines, and when posted and sent events reach a handler.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qv_platform.h"
#include "platform/ui.h"
#include "platform/ui_script.h"

namespace qv::platform::ui {
namespace {

void NameTheScriptedBackend() {
#ifdef _WIN32
  ::_putenv_s("QV_UI", "script");
#else
  ::setenv("QV_UI", "script", 1);
#endif
}

// In a fresh process where the environment names the scripted backend, asking for it before
// anything else used the UI finds it (the backend is chosen then, not left unchosen).
TEST(ScriptedUiDeathTest, TheFirstAskChoosesTheBackendTheEnvironmentNames) {
  if (std::getenv("QV_EMULATOR") != nullptr) {
    GTEST_SKIP() << "under a user-mode emulator the program cannot start itself anew";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts the program anew
  // The child sets QV_UI before anything asks for the UI, and exits 0 only when Script() and Ui()
  // both report the scripted backend; _Exit skips the test framework's teardown in the child.
  EXPECT_EXIT(
      {
        NameTheScriptedBackend();
        std::_Exit(Script() != nullptr && Ui().name() == "script" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ScriptedUiTest, AnswersRecordsAndEvents) {
  // SelectUi only compares names once a backend exists, so this succeeds whether this test or an
  // earlier one made the choice.
  ASSERT_EQ(qv_ui_select("script"), 0);
  EXPECT_EQ(qv_ui_select("console"), -1);  // chosen once per process
  EXPECT_STREQ(qv_ui_backend(), "script");
  ASSERT_NE(Script(), nullptr);
  Script()->Reset();

  MessageBoxRequest request{"text", "caption", Buttons::kYesNo, Icon::kQuestion, Answer::kNo};
  EXPECT_EQ(Ui().ShowMessage(request), Answer::kNo);  // default without a queued answer
  // 6 is the answer the next line reads as Answer::kYes; the default kNo is recorded as 7 in the
  // expected lines.
  ASSERT_EQ(qv_ui_script_push_answer(6), 0);
  EXPECT_EQ(Ui().ShowMessage(request), Answer::kYes);

  std::vector<Event> seen;
  int32_t id = 0;  // window ids go on counting across Reset()
  {
    // The window is destroyed at the end of this scope, which records "destroy|ID" and removes it,
    // so the find and send after the scope give 0 and -1.
    auto window = Ui().NewWindow("Tmain");
    id = window->id();
    window->SetEventHandler([&](const Event& e) { seen.push_back(e); });
    window->Set("Label1", "Caption", "abc");
    window->Show();
    EXPECT_EQ(qv_ui_script_find_window("Tmain"), window->id());
    EXPECT_EQ(Script()->Property(window->id(), "Label1", "Caption"), "abc");
    // Post only queues, so the handler has not run until ProcessMessages delivers the event.
    EXPECT_EQ(qv_ui_script_post(window->id(), "Button1", "Click", ""), 0);
    EXPECT_TRUE(seen.empty());
    Ui().ProcessMessages();
    ASSERT_EQ(seen.size(), 1u);
    // Send runs the handler before it returns, so the event is in seen at once.
    EXPECT_EQ(qv_ui_script_send(window->id(), "", "Close", "x"), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].arg, "x");
  }
  EXPECT_EQ(qv_ui_script_find_window("Tmain"), 0);
  EXPECT_EQ(qv_ui_script_send(id, "", "Close", ""), -1);

  const std::string n = std::to_string(id);
  // Events are not recorded, only what the backend showed, created, set or destroyed.
  const std::vector<std::string> expected = {"message|caption|text|yesno|7",
                                             "message|caption|text|yesno|6",
                                             "create|" + n + "|Tmain",
                                             "set|" + n + "|Label1.Caption|abc",
                                             "show|" + n,
                                             "destroy|" + n};
  EXPECT_EQ(Script()->Records(), expected);
  char buffer[8];
  // 28 is the full length of "message|caption|text|yesno|7"; a buffer of 8 takes 7 bytes and a
  // terminator, so it holds "message".
  EXPECT_EQ(qv_ui_script_record(0, buffer, sizeof buffer), 28);
  EXPECT_STREQ(buffer, "message");
  EXPECT_EQ(qv_ui_script_record_count(), 6);
}

TEST(ScriptedUiTest, OpenFileDialogAnswersInTurnAndCancelsWithoutOne) {
  ASSERT_EQ(qv_ui_select("script"), 0);
  Script()->Reset();
  OpenFileRequest request;
  request.title = "title";
  request.filter = "A (*.a)|*.a||";
  ASSERT_EQ(qv_ui_script_push_file("/x/y.a"), 0);
  // A null path queues a cancel.
  ASSERT_EQ(qv_ui_script_push_file(nullptr), 0);
  EXPECT_EQ(Ui().ChooseFileToOpen(request), std::optional<std::string>("/x/y.a"));
  EXPECT_EQ(Ui().ChooseFileToOpen(request), std::nullopt);
  EXPECT_EQ(Ui().ChooseFileToOpen(request), std::nullopt);  // nothing queued
  EXPECT_EQ(Script()->Records(),
            (std::vector<std::string>{"openfile|title|A (*.a)|*.a|||ok|/x/y.a",
                                      "openfile|title|A (*.a)|*.a|||cancel|",
                                      "openfile|title|A (*.a)|*.a|||cancel|"}));
  Script()->PushFileAnswer("/queued");
  Script()->Reset();  // drops queued answers
  EXPECT_EQ(Ui().ChooseFileToOpen(request), std::nullopt);
}

TEST(ScriptedUiTest, QuestionFormsTakeRepliesFromTheAnswerQueue) {
  ASSERT_EQ(qv_ui_select("script"), 0);
  Script()->Reset();
  auto form = Ui().NewWindow("TDlg");
  QuestionRequest request;
  request.form = form.get();
  request.caption = "c";
  request.text = "q";
  request.check_box_control = "CheckBox1";
  request.default_answer = Answer::kNo;
  // Each case pushes a reply or not, then checks what one question form gets; the
  // closed-by-close-box case pushes 0, read back as Answer::kNone.
  struct Case {
    bool queued;
    int32_t answer, checked;
    Answer got;
    bool got_checked;
  } cases[] = {
      {false, 0, 0, Answer::kNo, false},  // the default, box clear
      {true, 6, 1, Answer::kYes, true},
      {true, 7, 0, Answer::kNo, false},
      {true, 0, 0, Answer::kNone, false},  // closed by the close box
  };
  for (const Case& c : cases) {
    if (c.queued) {
      ASSERT_EQ(qv_ui_script_push_question_reply(c.answer, c.checked), 0);
    }
    const QuestionReply reply = Ui().AskQuestion(request);
    EXPECT_EQ(reply.answer, c.got);
    EXPECT_EQ(reply.checked, c.got_checked);
  }
  // One queue: a plain answer serves the next form, a reply the next message box.
  ASSERT_EQ(qv_ui_script_push_answer(2), 0);
  // 2 is read back as Answer::kCancel.
  EXPECT_EQ(Ui().AskQuestion(request).answer, Answer::kCancel);
  ASSERT_EQ(qv_ui_script_push_question_reply(6, 1), 0);
  EXPECT_EQ(Ui().ShowMessage(MessageBoxRequest{"t", "c", Buttons::kYesNo, Icon::kNone,
                                               Answer::kNo}),
            Answer::kYes);
  const std::string id = std::to_string(form->id());
  const std::vector<std::string> records = Script()->Records();
  ASSERT_GE(records.size(), 3u);
  // Reset came before NewWindow, so records[0] is the form's create line; then come the default
  // reply (7, box clear) and the first queued one (6, box ticked).
  EXPECT_EQ(records[1], "question|" + id + "|c|q|7|0");
  EXPECT_EQ(records[2], "question|" + id + "|c|q|6|1");
}

}  // namespace
}  // namespace qv::platform::ui
