// The polling cycle against a message server on 127.0.0.1.
#include "notifier/polling.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "notifier/ini_file.h"
#include "notifier/mainform.h"
#include "notifier/msg_list.h"
#include "notifier/msginfo.h"
#include "notifier/stamp.h"
#include "notifier/test_environment.h"
#include "tests/support/local_http_server.h"
#include "tests/support/scoped_env.h"

namespace qv::notifier {
namespace {

constexpr const char* kList =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs><Msg-1 MsgId=\"1\" MsgTitle=\"t\" "
    "MsgAddress=\"http://h/p/a1.htm\" MsgContent=\"c\" MsgValidDate=\"d\"/></Msgs>\n";

// The vendor's message server: one message file under both of its paths.
class MessageServer {
 public:
  MessageServer() {
    auto& s = http_.server();
    s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (request.method == "HEAD") ++heads;
      if (request.method == "GET") ++gets;
      last_request_ = request.version + "|" + request.get_header_value("Accept") + "|" +
                      request.get_header_value("User-Agent");
      requests_.push_back(request.method + " " + request.path);
      if (refuse_head && request.method == "HEAD") {
        response.status = 405;
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    auto serve = [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return !stall; });
      if (!last_modified.empty()) response.set_header("Last-Modified", last_modified);
      if (!cut) {
        response.set_content(body, "text/xml");
        return;
      }
      // The whole length announced, half of the body sent, then the connection dropped.
      response.set_content_provider(
          body.size(), "text/xml",
          [half = body.substr(0, body.size() / 2)](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) return false;
            sink.write(half.data(), half.size());
            return true;
          });
    };
    s.Get("/Msg/NewMsg.xml", serve);
    s.Get("/msg/newmsg.xml", serve);
  }
  ~MessageServer() { Release(); }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    stall = false;
    released_.notify_all();
  }
  std::string base() const { return http_.base(); }
  // "version|Accept|User-Agent" of the last request.
  std::string LastRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_request_;
  }

  // "METHOD /path" of every request so far.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  std::string body = kList;
  bool cut = false;
  std::string last_modified = "Tue, 02 Jan 2024 03:04:05 GMT";
  bool refuse_head = false;
  bool stall = false;
  std::atomic<int> heads{0};
  std::atomic<int> gets{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::string last_request_;
  std::vector<std::string> requests_;
  qv::testing::LocalHttpServer http_;
};

class PollingTest : public NotifierTest {
 protected:
  std::string Cfg(const char* key) const {
    return IniFile(paths().cfg_ini).ReadString(kMsgSection, key, "<absent>");
  }
  void SetCfg(const char* key, const std::string& value) {
    IniFile(paths().cfg_ini).WriteString(kMsgSection, key, value);
  }
  bool Refresh() { return RefreshFetchedList(env_, paths(), server_.base()); }

  MessageServer server_;
};

TEST(StampTest, FormatsAndReadsStamps) {
  EXPECT_EQ(FormatStamp(kZeroDateTime), "1899-12-30");
  EXPECT_EQ(FormatStamp({2024, 1, 2, 3, 4, 5}), "2024-01-02 03:04:05");
  EXPECT_EQ(FormatStamp({2024, 11, 12, 0, 0, 1}), "2024-11-12 00:00:01");
  EXPECT_EQ(FormatStamp({2024, 11, 12, 0, 0, 0}), "2024-11-12");
  struct Case {
    const char* stored;
    const char* compared;
  };
  for (const Case& c :
       {Case{"", "1899-12-30"}, Case{"2024-01-02 03:04:05", "2024-01-02 03:04:05"},
        Case{"2024/1/2 3:04:05", "2024-01-02 03:04:05"}, Case{"2024-01-02 00:00", "2024-01-02"},
        Case{"2024-02-30", "2024-02-30"}, Case{"yesterday", "yesterday"},
        Case{"2024-01-02 25:00:00", "2024-01-02 25:00:00"}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(StoredStamp(c.stored), c.compared);
  }
}

TEST(StampTest, ServerTimesAreRenderedInTheComputersTimeZone) {
  SystemEnvironment system;
  const int64_t moment = 1704164645;  // 2024-01-02 03:04:05 UTC
  {
    qv::testing::ScopedEnv zone("TZ", "CST-8");  // eight hours ahead of UTC, no summer time
    tzset();
    EXPECT_EQ(FormatStamp(system.LocalTimeOf(moment)), "2024-01-02 11:04:05");
    EXPECT_EQ(FormatStamp(system.LocalTimeOf(moment - 11 * 3600 - 4 * 60 - 5)), "2024-01-02");
  }
  tzset();
}

TEST_F(PollingTest, FirstStartDownloadsTwiceThenOnlyWhenTheFileChanges) {
  state_.auto_mode = false;
  Tf_qvmsgmainform form(env_, state_, {server_.base()});
  // Creating the window wrote an empty fetched list.
  EXPECT_NE(Read(paths().new_msg_xml).find("<MsgList"), std::string::npos);
  form.FormShow();
  EXPECT_EQ(form.Timer1().interval().count(), 1);

  form.Timer1Timer();  // no "state": download, BuildTime empty
  EXPECT_EQ(form.Timer1().interval(), Tf_qvmsgmainform::kPollInterval);
  EXPECT_EQ(server_.gets, 1);
  EXPECT_EQ(Read(paths().new_msg_xml), kList);
  EXPECT_EQ(Cfg(kBuildTimeKey), "");
  EXPECT_EQ(Cfg(kStateKey), "1");
  EXPECT_EQ(Cfg(kRemnantKey), "1");

  form.Timer1Timer();  // stored 1899-12-30 differs from the server time
  EXPECT_EQ(server_.gets, 2);
  EXPECT_EQ(Cfg(kBuildTimeKey), "2024-01-02 03:04:05");

  form.Timer1Timer();  // unchanged: only the change check
  EXPECT_EQ(server_.gets, 2);
  EXPECT_EQ(server_.heads, 4);  // one per download, one per change check

  server_.last_modified = "Wed, 03 Jan 2024 00:00:00 GMT";
  form.Timer1Timer();
  EXPECT_EQ(server_.gets, 3);
  EXPECT_EQ(Cfg(kBuildTimeKey), "2024-01-03");
  // The user-mode show step rebuilt the page from the download.
  EXPECT_NE(Read(paths().msg_html).find("a1.htm"), std::string::npos);
}

TEST_F(PollingTest, RequestsCarryTheClientDefaults) {
  EXPECT_TRUE(Refresh());
  ASSERT_EQ(server_.gets, 1);
  EXPECT_EQ(server_.LastRequest(),
            "HTTP/1.1|text/html, */*|Mozilla/3.0 (compatible; Indy Library)");
}

TEST_F(PollingTest, UnchangedLastModifiedMakesNoGet) {
  Write(paths().new_msg_xml, kList);
  SetCfg(kStateKey, "1");
  for (const char* stored : {"2024-01-02 03:04:05", "2024/01/02 03:04:05"}) {
    SetCfg(kBuildTimeKey, stored);
    EXPECT_TRUE(Refresh());
  }
  EXPECT_EQ(server_.gets, 0);
  EXPECT_EQ(server_.heads, 2);
  EXPECT_EQ(Cfg(kBuildTimeKey), "2024/01/02 03:04:05");
}

TEST_F(PollingTest, StateKeysAreFoundInAnyCaseAndTheRestOfCfgIniIsKept) {
  Write(paths().new_msg_xml, kList);
  Write(paths().cfg_ini,
        "; kept\r\n[other]\r\nx=1\r\n[MSG]\r\nSTATE=1\r\nbuildtime=2024-01-02 03:04:05\r\n");
  EXPECT_TRUE(Refresh());
  EXPECT_EQ(server_.gets, 0);
  server_.last_modified = "Wed, 03 Jan 2024 00:00:00 GMT";
  EXPECT_TRUE(Refresh());
  EXPECT_EQ(server_.gets, 1);
  const std::string cfg = Read(paths().cfg_ini);
  EXPECT_NE(cfg.find("; kept\r\n[other]\r\nx=1\r\n"), std::string::npos);
  EXPECT_EQ(IniFile(paths().cfg_ini).ReadString("other", "x", ""), "1");
  EXPECT_EQ(Cfg(kBuildTimeKey), "2024-01-03");
  EXPECT_EQ(Cfg(kStateKey), "1");
}

TEST_F(PollingTest, NoLastModifiedGivesTheZeroDate) {
  server_.last_modified.clear();
  EXPECT_EQ(FetchServerTime(env_, server_.base()), "1899-12-30");
  Write(paths().new_msg_xml, kList);
  SetCfg(kStateKey, "1");
  SetCfg(kBuildTimeKey, "");  // empty reads as the zero date: equal, no download
  EXPECT_TRUE(Refresh());
  EXPECT_EQ(server_.gets, 0);
}

TEST_F(PollingTest, AnUnfinishedDownloadIsRepeated) {
  Write(paths().new_msg_xml, kList);
  SetCfg(kStateKey, "0");
  SetCfg(kBuildTimeKey, "2024-01-02 03:04:05");
  EXPECT_TRUE(Refresh());
  EXPECT_EQ(server_.gets, 1);
  EXPECT_EQ(server_.heads, 1);  // no change check, the download's own HEAD
  EXPECT_EQ(Cfg(kBuildTimeKey), "");
}

TEST_F(PollingTest, ABodyCutMidwayMarksNothingAndTheNextCycleDownloadsAgain) {
  Write(paths().new_msg_xml, kList);
  SetCfg(kStateKey, "1");
  SetCfg(kBuildTimeKey, "2023-12-31");  // differs from the server: a download follows
  server_.cut = true;
  Refresh();
  EXPECT_EQ(server_.gets, 1);
  EXPECT_EQ(Read(paths().new_msg_xml), kList) << "half a list is not kept; the last whole one is";
  EXPECT_EQ(Cfg(kStateKey), "0");
  EXPECT_EQ(Cfg(kBuildTimeKey), "") << "the server time belongs to a file that did not come";

  server_.cut = false;
  EXPECT_TRUE(Refresh());
  EXPECT_EQ(server_.gets, 2);
  EXPECT_EQ(Read(paths().new_msg_xml), kList);
  EXPECT_EQ(Cfg(kStateKey), "1");
}

TEST_F(PollingTest, AnEmptySuccessfulBodyEndsTheTransfer) {
  server_.body.clear();
  Refresh();
  EXPECT_EQ(server_.gets, 1);
  EXPECT_EQ(Cfg(kStateKey), "1");
}

TEST_F(PollingTest, TheChangeCheckAndTheDownloadUseTheirOwnAddresses) {
  Write(paths().new_msg_xml, kList);
  SetCfg(kStateKey, "1");
  SetCfg(kBuildTimeKey, "2023-12-31");
  EXPECT_TRUE(Refresh());
  EXPECT_EQ(server_.Requests(), (std::vector<std::string>{"HEAD /Msg/NewMsg.xml",
                                                         "HEAD /msg/newmsg.xml",
                                                         "GET /msg/newmsg.xml"}));
  EXPECT_EQ(Cfg(kBuildTimeKey), "2024-01-02 03:04:05");
}

TEST_F(PollingTest, ARefusedHeadLeavesAnEmptyListAndStateZero) {
  server_.refuse_head = true;
  EXPECT_TRUE(Refresh());
  EXPECT_EQ(server_.gets, 0);
  // The first cycle finds no list: an empty one stands in until a download comes whole.
  EXPECT_TRUE(ParseFetchedMessages(Read(paths().new_msg_xml)).empty());
  EXPECT_EQ(Cfg(kStateKey), "0");
  EXPECT_EQ(FetchServerTime(env_, server_.base()), "");  // a failed change check
}

TEST_F(PollingTest, AStalledServerEndsByTheTimeOut) {
  server_.stall = true;
  EXPECT_TRUE(Refresh());
  EXPECT_TRUE(ParseFetchedMessages(Read(paths().new_msg_xml)).empty());
  EXPECT_EQ(Cfg(kStateKey), "0");
}

TEST_F(PollingTest, ANonXmlDownloadLeavesTheKeptListUnchanged) {
  const std::string kept =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<MsgList><Msg-9 MsgId=\"9\"/></MsgList>\n";
  Write(paths().msg_list_xml, kept);
  server_.body = "this is not XML";
  EXPECT_FALSE(Refresh());  // pruning failed: the cycle ends before the show step
  EXPECT_EQ(Read(paths().msg_list_xml), kept);
  EXPECT_EQ(Read(paths().new_msg_xml), "this is not XML");
  EXPECT_EQ(Cfg(kStateKey), "1");  // the transfer ended; the page builder resets it
}

TEST_F(PollingTest, ADownloadPrunesTheKeptList) {
  Write(paths().msg_list_xml,
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<MsgList><Msg-9 MsgId=\"9\"/>"
        "<Msg-1 MsgId=\"1\"/></MsgList>\n");
  EXPECT_TRUE(Refresh());
  const std::string kept = Read(paths().msg_list_xml);
  EXPECT_EQ(kept.find("Msg-9"), std::string::npos);
  EXPECT_NE(kept.find("Msg-1"), std::string::npos);
}

TEST_F(PollingTest, OfflineOrUnreachableEndsTheCycleBeforeTheHostCheck) {
  state_.auto_mode = true;
  env_.host_running = false;
  Tf_qvmsgmainform form(env_, state_, {server_.base()});
  env_.network_up = false;
  form.Timer1Timer();
  EXPECT_EQ(env_.network_queries, 3);
  env_.network_up = true;
  env_.server_reachable = false;
  form.Timer1Timer();
  EXPECT_EQ(env_.exits, 0);
  EXPECT_EQ(server_.heads + server_.gets, 0);
  env_.server_reachable = true;
  form.Timer1Timer();  // online and the estimating program gone: the process ends
  EXPECT_EQ(env_.exits, 1);
  EXPECT_EQ(server_.heads + server_.gets, 0);
}

TEST_F(PollingTest, BackgroundCyclePopsUpTheFirstUnseenMessage) {
  state_.auto_mode = true;
  Tf_qvmsgmainform form(env_, state_, {server_.base()});
  form.Timer1Timer();
  ASSERT_NE(form.popups().open(), nullptr);
  EXPECT_EQ(form.popups().open()->FMsgId, "1");
  const int32_t first = form.popups().open()->window_id();
  form.Timer1Timer();  // a pop-up is open: no other one
  EXPECT_EQ(form.popups().open()->window_id(), first);
}

// Runs `during` as a download's GET begins: what the rest of the program finds while a
// transfer runs.
class DuringDownloadEnvironment : public TestEnvironment {
 public:
  std::unique_ptr<platform::HttpClient> NewHttpClient() override {
    return std::make_unique<Client>(TestEnvironment::NewHttpClient(), this);
  }
  std::function<void()> during;

 private:
  class Client : public platform::HttpClient {
   public:
    Client(std::unique_ptr<platform::HttpClient> inner, DuringDownloadEnvironment* env)
        : inner_(std::move(inner)), env_(env) {}
    void SetWorkEndHandler(std::function<void()> handler) override {
      inner_->SetWorkEndHandler(std::move(handler));
    }
    platform::HttpResponse Head(std::string_view url) override { return inner_->Head(url); }
    platform::HttpResponse Get(std::string_view url, std::string* body) override {
      if (env_->during) env_->during();
      return inner_->Get(url, body);
    }

   private:
    std::unique_ptr<platform::HttpClient> inner_;
    DuringDownloadEnvironment* env_;
  };
};

// A fetched list of the messages `ids`, each at http://h/p/aID.htm.
std::string FetchedList(std::initializer_list<int> ids) {
  std::string list = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs>";
  for (const int id : ids) {
    const std::string n = std::to_string(id);
    list += "<Msg-" + n + " MsgId=\"" + n + "\" MsgTitle=\"t" + n + "\" MsgAddress=\"http://h/p/a" + n +
            ".htm\" MsgContent=\"c" + n + "\"/>";
  }
  return list + "</Msgs>\n";
}

// A second start hands over while a download is under way that then breaks off: the page
// shows the messages of the last whole list, and the kept list, pruned against nothing, keeps
// every message already shown.
TEST_F(PollingTest, AHandOverDuringABrokenDownloadLosesNoMessage) {
  DuringDownloadEnvironment env;
  const MsgListPaths lists{paths().new_msg_xml, paths().msg_list_xml};
  const std::string fetched = FetchedList({1, 2, 3});
  Write(paths().new_msg_xml, fetched);
  for (const MsgRecord& m : ParseFetchedMessages(fetched)) RecordShown(lists, m);
  const std::string kept = Read(paths().msg_list_xml);
  SetCfg(kStateKey, "0");
  server_.body = FetchedList({1, 2, 3, 4});
  server_.cut = true;

  state_.auto_mode = true;
  Tf_qvmsgmainform form(env, state_, {server_.base()});
  std::string page_during;
  env.during = [&] {
    form.Dispatch(platform::WindowMessage{kHandOverMessage, 0, 0});
    page_during = Read(paths().msg_html);
  };
  form.Timer1Timer();
  EXPECT_EQ(server_.gets, 1);
  for (const char* row : {"a1.htm", "a2.htm", "a3.htm"}) {
    EXPECT_NE(page_during.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(Read(paths().new_msg_xml), fetched);
  EXPECT_EQ(Read(paths().msg_list_xml), kept);
  EXPECT_EQ(Cfg(kStateKey), "0");
}

// In background mode the user closes the pop-up while a download runs. The close looks for the
// next message in the last whole list; whatever it finds there, the messages that the
// download brings pop up at the cycle's end. A list that cannot be read during the transfer
// is reported but leaves "RemnantMsg" set.
TEST_F(PollingTest, ClosingThePopUpDuringADownloadLosesNoMessage) {
  struct Case {
    const char* name;
    bool list_unreadable_during;
    bool cut;
    const char* remnant_during;  // "RemnantMsg" right after the close
    const char* shown_after;     // id of the pop-up open after the cycle, "" for none
  } cases[] = {
      // The old list has nothing unseen left; the download's new messages show all the same.
      {"whole download", false, false, "0", "3"},
      {"unreadable list, broken download", true, true, "1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::Script()->Reset();
    platform::RemoveFile(paths().msg_list_xml);
    DuringDownloadEnvironment env;
    const MsgListPaths lists{paths().new_msg_xml, paths().msg_list_xml};
    Write(paths().new_msg_xml, FetchedList({1, 2}));
    RecordShown(lists, ParseFetchedMessages(FetchedList({1}))[0]);
    Write(paths().cfg_ini, "[Msg]\r\nstate=0\r\nRemnantMsg=1\r\n");
    server_.body = FetchedList({1, 2, 3, 4, 5});
    server_.cut = c.cut;

    state_.auto_mode = true;
    Tf_qvmsgmainform form(env, state_, {server_.base()});
    form.popups().ShowNextUnseen();
    ASSERT_NE(form.popups().open(), nullptr);
    const int32_t second = form.popups().open()->window_id();
    platform::ui::Script()->Send(second, {"WebBrowser", "DocumentComplete", "4"});
    std::string remnant_during;
    env.during = [&] {
      if (c.list_unreadable_during) Write(paths().new_msg_xml, "<broken");
      platform::ui::Script()->Send(second, {"", "Close", ""});
      remnant_during = Cfg(kRemnantKey);
    };
    form.Timer1Timer();
    EXPECT_EQ(remnant_during, c.remnant_during);
    const auto records = platform::ui::Script()->Records();
    const bool boxed = std::any_of(records.begin(), records.end(), [](const std::string& r) {
      return r.rfind("message|", 0) == 0;
    });
    EXPECT_EQ(boxed, c.list_unreadable_during);
    if (*c.shown_after != '\0') {
      ASSERT_NE(form.popups().open(), nullptr);
      EXPECT_EQ(form.popups().open()->FMsgId, c.shown_after);
    }
  }
}

// What the user reads in the error box is the program's fixed sentence, never the words of
// the layer that failed; those go to standard error.
TEST_F(PollingTest, TheErrorBoxShowsTheFixedTextAndTheDetailGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  ShowErrorBox(platform::ui::Ui(), MsgListError("NewMsg.xml: Document is empty (line 1)"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Document is empty"), std::string::npos);
  const auto records = platform::ui::Script()->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].rfind("message|" + ApplicationTitle() + "|" + ErrorBoxText() + "|", 0), 0u)
      << records[0];
}

TEST(CheckOnlineTest, AnUnreachableServerReadsAsOffline) {
  TestEnvironment env;
  const std::string closed = "http://127.0.0.1:" + std::to_string(qv::testing::ClosedPort()) + "/";
  EXPECT_FALSE(CheckOnline(env, 1, closed));
  qv::testing::LocalHttpServer server;
  EXPECT_TRUE(CheckOnline(env, 1, server.base()));
  EXPECT_TRUE(CheckOnline(env, 0, server.base()));
  EXPECT_EQ(env.network_queries, 1);
}

}  // namespace
}  // namespace qv::notifier
