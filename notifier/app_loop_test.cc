// The program's event loop around a polling cycle whose download never comes whole: the
// transfer ends at its limit, and a hand-over posted meanwhile is served while the server is
// still sending.
#include "notifier/app_loop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "notifier/ini_file.h"
#include "notifier/msg_list.h"
#include "notifier/polling.h"
#include "notifier/test_environment.h"
#include "platform/event_loop.h"
#include "platform/window_messages.h"
#include "tests/support/local_http_server.h"
#include "tests/support/scoped_env.h"

namespace qv::notifier {
namespace {

using namespace std::chrono_literals;

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A message server whose list never ends: it trickles two bytes at a time, or sends 4 KiB
// chunks as fast as 100 a second. `sending` is true from the first chunk until the client has
// gone.
class EndlessServer {
 public:
  explicit EndlessServer(bool trickle) {
    http_.server().Get("/msg/newmsg.xml", [this, trickle](const httplib::Request& request,
                                                          httplib::Response& response) {
      if (request.method != "GET") return;  // the download's HEAD: 200 without a body
      ++gets;
      response.set_chunked_content_provider(
          "text/xml", [this, trickle](size_t, httplib::DataSink& sink) {
            static const std::string kChunk(4096, 'x');
            sending = true;
            std::this_thread::sleep_for(trickle ? 200ms : 10ms);
            const bool more = sink.is_writable() &&
                              sink.write(kChunk.data(), trickle ? size_t{2} : kChunk.size());
            if (!more) sending = false;
            return more;
          });
    });
  }
  std::string base() const { return http_.base(); }

  std::atomic<bool> sending{false};
  std::atomic<int> gets{0};

 private:
  qv::testing::LocalHttpServer http_;
};

class AppLoopTest : public NotifierTest {
 protected:
  void SetUp() override {
    NotifierTest::SetUp();
    const std::string runtime = root_ + "/run";
    ASSERT_TRUE(platform::CreateDirectories(runtime));
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    runtime_env_ = std::make_unique<qv::testing::ScopedEnv>("XDG_RUNTIME_DIR", runtime);
  }
  std::unique_ptr<qv::testing::ScopedEnv> runtime_env_;
};

TEST_F(AppLoopTest, AnEndlessDownloadEndsAtItsLimitWhileAHandOverIsServed) {
  struct Case {
    const char* name;
    bool trickle;
    std::chrono::milliseconds total_timeout;
    uint64_t max_body_bytes;
  } cases[] = {
      // Steady, so only the limit on the request's whole time ends it.
      {"trickling body", true, 2000ms, 64u << 10},
      // About two seconds until the size cap ends it.
      {"endless body", false, 60000ms, 800u << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemSettings settings = TestEnvironment::kSettings;
    settings.total_timeout = c.total_timeout;
    settings.max_body_bytes = c.max_body_bytes;
    TestEnvironment env(settings);
    platform::RemoveFile(paths().cfg_ini);
    // Three messages fetched and shown before: a transfer that never comes whole must leave
    // both lists as they are.
    const std::string fetched =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs>"
        "<Msg-1 MsgId=\"1\" MsgAddress=\"http://h/p/a1.htm\"/>"
        "<Msg-2 MsgId=\"2\" MsgAddress=\"http://h/p/a2.htm\"/>"
        "<Msg-3 MsgId=\"3\" MsgAddress=\"http://h/p/a3.htm\"/></Msgs>\n";
    Write(paths().new_msg_xml, fetched);
    platform::RemoveFile(paths().msg_list_xml);
    for (const MsgRecord& m : ParseFetchedMessages(fetched)) {
      RecordShown({paths().new_msg_xml, paths().msg_list_xml}, m);
    }
    const std::string kept = Read(paths().msg_list_xml);
    EndlessServer server(c.trickle);
    state_.auto_mode = true;
    Tf_qvmsgmainform form(env, state_, {server.base()});
    auto window = platform::OpenMessageWindow(kMainFormClass, MainCaption());
    platform::EventLoop loop;
    const auto connection = ConnectMainLoop(loop, env, form, window.get());
    form.FormShow();

    bool rebuilt = false;
    bool served_while_sending = false;
    bool transfer_ended = false;
    std::string page;  // the list page that the hand-over built during the transfer
    std::thread helper([&] {
      if (WaitFor([&] { return server.sending.load(); }, 10s)) {
        platform::RemoveFile(paths().msg_html);
        platform::PostWindowMessage(kMainFormClass, MainCaption(), {kHandOverMessage, 0, 0});
        rebuilt = WaitFor([&] { return platform::FileExists(paths().msg_html); }, 10s);
        page = rebuilt ? Read(paths().msg_html) : "";
        served_while_sending = server.sending;
        transfer_ended = WaitFor([&] { return !server.sending.load(); }, 30s);
      }
      loop.Quit();  // the loop ends once the cycle has returned
    });
    loop.Run();
    helper.join();

    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(served_while_sending) << "the hand-over waited for the transfer";
    EXPECT_TRUE(transfer_ended) << "the client gave up at its limit";
    EXPECT_FALSE(state_.auto_mode);
    EXPECT_EQ(server.gets, 1);
    const IniFile cfg(paths().cfg_ini);
    EXPECT_EQ(cfg.ReadString(kMsgSection, kStateKey, ""), "0");
    EXPECT_EQ(cfg.ReadString(kMsgSection, kBuildTimeKey, "absent"), "");
    EXPECT_EQ(Read(paths().new_msg_xml), fetched) << "nothing half-kept";
    EXPECT_EQ(Read(paths().msg_list_xml), kept) << "no message shown before is forgotten";
    for (const char* row : {"a1.htm", "a2.htm", "a3.htm"}) {
      EXPECT_NE(page.find(row), std::string::npos) << "the page of the hand-over lacks " << row;
    }
  }
}

// With no fixed beat, the loop wakes for Timer1 when it is due: the first tick at once, then
// one per interval, the interval that the cycle itself set.
TEST_F(AppLoopTest, TheLoopWakesForEachOfTimer1sTicks) {
  TestEnvironment env;
  env.network_up = false;  // each cycle asks three times and ends there
  state_.auto_mode = true;
  Tf_qvmsgmainform form(env, state_, {"http://127.0.0.1:1/", 150ms});
  platform::EventLoop loop;
  const auto connection = ConnectMainLoop(loop, env, form, nullptr);
  form.FormShow();
  std::thread stop([&] {
    std::this_thread::sleep_for(1000ms);
    loop.Quit();
  });
  loop.Run();
  stop.join();
  const int cycles = env.network_queries / 3;
  EXPECT_GE(cycles, 3);  // at 0, 150, 300, ... ms: 7 in one second
  EXPECT_LE(cycles, 8);
}

}  // namespace
}  // namespace qv::notifier
