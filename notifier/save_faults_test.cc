// The notifier's saves run through every point where a file operation can fail: what each
// failure leaves in the update folder, what the caller gets and what the user is shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "notifier/ini_file.h"
#include "notifier/mainform.h"
#include "notifier/msg_list.h"
#include "notifier/polling.h"
#include "notifier/test_environment.h"
#include "platform/ansi_chars.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/local_http_server.h"

namespace qv::notifier {
namespace {

using qv::testing::FaultRun;
using qv::testing::SaveOutcome;
using qv::testing::SweepFaults;

constexpr const char* kOneMessage =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs><Msg-1 MsgId=\"1\" MsgTitle=\"t\" "
    "MsgAddress=\"http://h/p/a1.htm\" MsgContent=\"c\" MsgValidDate=\"d\"/></Msgs>\n";
constexpr const char* kTwoMessages =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs><Msg-1 MsgId=\"1\" MsgTitle=\"t\" "
    "MsgAddress=\"http://h/p/a1.htm\" MsgContent=\"c\" MsgValidDate=\"d\"/><Msg-2 MsgId=\"2\" "
    "MsgTitle=\"u\" MsgAddress=\"http://h/p/a2.htm\" MsgContent=\"e\"/></Msgs>\n";

class SaveFaultsTest : public NotifierTest {
 protected:
  // The message boxes shown since the last call, as "caption|text".
  std::string Shown() {
    std::string shown;
    for (const std::string& r : platform::ui::Script()->Records()) {
      if (r.rfind("message|", 0) == 0) shown += (shown.empty() ? "" : "; ") + r.substr(8);
    }
    platform::ui::Script()->ClearRecords();
    return shown;
  }
  // `path` relative to the program folder, as the sweep's folder images name it.
  // With '/' between its names, as the snapshots name files on every system.
  std::string Relative(const std::string& path) const {
    return platform::ReplaceChar(path.substr(root_.size() + 1), '\\', '/');
  }
  // Runs `save`, turning what it throws into the result text.
  template <typename F>
  SaveOutcome Outcome(F save) {
    std::string result = "done";
    try {
      save();
    } catch (const std::exception& e) {
      result = std::string("throws: ") + e.what();
    }
    return {result, Shown()};
  }
  static void ExpectEveryFailureKeepsTheFiles(const qv::testing::Sweep& sweep) {
    EXPECT_EQ(sweep.clean.result, "done");
    for (const FaultRun& run : sweep.runs) {
      const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
      if (run.result == "done") {
        // Only the forcing of the folder may fail unreported: the file is in place by then.
        EXPECT_EQ(run.point.operation, "sync") << where;
        EXPECT_TRUE(run.old_or_new) << where;
      } else {
        EXPECT_TRUE(run.files_kept) << where << ": " << run.result;
      }
    }
  }
};

TEST_F(SaveFaultsTest, CfgIni) {
  const auto sweep = SweepFaults(
      "cfg.ini (end-of-transfer mark)", root_,
      [&] { Write(paths().cfg_ini, "[Msg]\r\nBuildTime=2024-01-02 03:04:05\r\nstate=0\r\n"); },
      [&] { return Outcome([&] { HttpWorkEnd(paths(), "2024-01-02 03:04:05"); }); });
  ExpectEveryFailureKeepsTheFiles(sweep);
}

TEST_F(SaveFaultsTest, MsgListXml) {
  const MsgListPaths lists{paths().new_msg_xml, paths().msg_list_xml};
  const auto sweep = SweepFaults(
      "MsgList.xml (record a shown message)", root_,
      [&] {
        Write(paths().new_msg_xml, kTwoMessages);
        CreateEmptyMsgList(paths().msg_list_xml);
        RecordShown(lists, MsgRecord{"1", "t", "http://h/p/a1.htm", "c", "d"});
      },
      [&] {
        return Outcome([&] { RecordShown(lists, MsgRecord{"2", "u", "http://h/p/a2.htm", "e", ""}); });
      });
  ExpectEveryFailureKeepsTheFiles(sweep);
  for (const FaultRun& run : sweep.runs) {
    if (run.result != "done") {
      EXPECT_NE(run.result.find("cannot be written"), std::string::npos);
    }
  }
}

// The list page: Htmlcfg.ini and msg.html, built when a second start hands over to this one.
// A failure is shown in a message box; the files stay as they were.
TEST_F(SaveFaultsTest, HtmlcfgIniAndMsgHtml) {
  std::unique_ptr<Tf_qvmsgmainform> form;
  const auto sweep = SweepFaults(
      "Htmlcfg.ini + msg.html (list page)", root_,
      [&] {
        Write(paths().new_msg_xml, kOneMessage);
        state_.auto_mode = true;
        form = std::make_unique<Tf_qvmsgmainform>(env_, state_,
                                                  Tf_qvmsgmainform::Options{"http://127.0.0.1:1/"});
        // The form builds the page once when it is made; the files the save meets are older.
        Write(paths().html_cfg_ini, "[a0.htm]\r\nMsgId=0\r\n");
        Write(paths().msg_html, "<html>old page</html>");
        Shown();
      },
      [&] {
        form->Dispatch(platform::WindowMessage{kHandOverMessage, 0, 0});
        SaveOutcome outcome{"", Shown()};
        outcome.result = outcome.shown.empty() ? "done" : "error box";
        return outcome;
      });
  EXPECT_EQ(sweep.clean.result, "done");
  for (const FaultRun& run : sweep.runs) {
    const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
    EXPECT_TRUE(run.old_or_new) << where;
    if (run.result != "done") {
      // Htmlcfg.ini is saved before the page; a failure of the page keeps the new settings.
      EXPECT_FALSE(run.shown.empty()) << where;
      EXPECT_EQ(run.after.at(Relative(paths().msg_html)), "file:<html>old page</html>") << where;
    } else {
      EXPECT_EQ(run.point.operation, "sync") << where;
    }
  }
}

// One polling cycle's download: the old NewMsg.xml goes, the new one is written, and the mark
// that says it is complete ("state=1" in cfg.ini) is written only after it.
TEST_F(SaveFaultsTest, NewMsgXmlDownload) {
  qv::testing::LocalHttpServer server;
  auto serve = [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kTwoMessages, "text/xml");
  };
  server.server().Get("/Msg/NewMsg.xml", serve);
  server.server().Get("/msg/newmsg.xml", serve);
  const auto sweep = SweepFaults(
      "NewMsg.xml (download)", root_,
      [&] {
        Write(paths().new_msg_xml, kOneMessage);
        Write(paths().cfg_ini, "[Msg]\r\nstate=0\r\n");
      },
      [&] {
        bool ok = false;
        SaveOutcome outcome = Outcome([&] { ok = RefreshFetchedList(env_, paths(), server.base()); });
        if (outcome.result == "done" && !ok) outcome.result = "false";
        return outcome;
      });
  EXPECT_EQ(sweep.clean.result, "done");
  const std::string cfg = Relative(paths().cfg_ini);
  const std::string fetched = Relative(paths().new_msg_xml);
  for (const FaultRun& run : sweep.runs) {
    const std::string where = run.point.operation + " #" + std::to_string(run.point.nth);
    EXPECT_TRUE(run.shown.empty()) << where;  // the cycle shows nothing
    EXPECT_TRUE(run.stray.empty()) << where;
    // Whatever failed, a list marked complete is the whole list the server sent.
    const auto state = run.after.find(cfg);
    if (state != run.after.end() && state->second.find("state=1") != std::string::npos) {
      ASSERT_TRUE(run.after.count(fetched)) << where;
      EXPECT_EQ(run.after.at(fetched), std::string("file:") + kTwoMessages) << where;
    }
  }
}

}  // namespace
}  // namespace qv::notifier
