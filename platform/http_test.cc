/*
 * Drives the HTTP client against a local server that runs inside the test. SetUp registers one
 * route per server behaviour: a plain file, a redirect, a 404, a stall, a trickle, an endless
 * body, an oversized body, a cut-off body and an empty body. Each test builds clients through
 * Client(), which counts work-end calls into a local integer. mutex_ guards the headers and
 * version recorded by "/file" and the flag that holds "/stall" back. Release, which TearDown
 * calls, must run so that a stalled handler returns and the server can stop.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/local_http_server.h"

namespace qv::platform {
namespace {

using qv::testing::LocalHttpServer;

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/file", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      last_headers_ = request.headers;
      last_version_ = request.version;
      // The value expected at the HEAD check is this header's time in seconds since 1970 UTC.
      response.set_header("Last-Modified", "Tue, 02 Jan 2024 03:04:05 GMT");
      response.set_content("<a/>", "text/xml");
    });
    s.Get("/plain", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("x", "text/plain");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/file");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("not here", "text/plain");
    });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock<std::mutex> lock(mutex_);
      // The wait releases mutex_ while it blocks, so Release can take the lock and set release_.
      released_.wait(lock, [this] { return release_; });
      response.set_content("late", "text/plain");
    });
    // Two bytes every 100 ms for as long as the client listens.
    s.Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Returns false once the client has gone away, which ends the endless chunk stream on the
        // server side.
        return sink.is_writable() && sink.write("ab", 2);
      });
    });
    // A body that never ends, as fast as the client takes it.
    s.Get("/endless", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        static const std::string kChunk(4096, 'x');
        return sink.is_writable() && sink.write(kChunk.data(), kChunk.size());
      });
    });
    // Announces more than it holds.
    s.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      // 5000 bytes against the 1024-byte cap that the limit test sets, so the announced
      // Content-Length alone is over it.
      response.set_content(std::string(5000, 'x'), "text/plain");
    });
    // Announces 100 bytes and breaks off after 10.
    s.Get("/cut", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(100, "text/plain",
                                    [](size_t offset, size_t, httplib::DataSink& sink) {
                                      // Returning false on the second call breaks the connection
                                      // after 10 of the 100 announced bytes.
                                      if (offset > 0) return false;
                                      sink.write("0123456789", 10);
                                      return true;
                                    });
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& response) {
      // A 2xx answer with no body: Write is never called, yet the work-end handler must still run.
      response.status = 200;
    });
    settings_.user_agent = "test agent";
    settings_.connect_timeout = std::chrono::milliseconds(2000);
    // Kept short so that the stall test ends within about a second; 1000 ms becomes a one-second
    // low-speed limit.
    settings_.read_timeout = std::chrono::milliseconds(1000);
  }
  void TearDown() override { Release(); }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    release_ = true;
    released_.notify_all();
  }

  // `work_ends` must outlive the client, because the handler writes through that pointer.
  std::unique_ptr<HttpClient> Client(int* work_ends) {
    auto client = NewHttpClient(settings_);
    client->SetWorkEndHandler([work_ends] { ++*work_ends; });
    return client;
  }

  HttpSettings settings_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  httplib::Headers last_headers_;
  std::string last_version_;
  // Declared last so that it stops, with its handlers, before what they use goes.
  LocalHttpServer server_;
};

TEST_F(HttpTest, HeadThenGetOnOneClient) {
  int work_ends = 0;
  auto client = Client(&work_ends);
  // HEAD and then GET on the same client checks that the body-less setting of Head does not carry
  // over into Get.
  const HttpResponse head = client->Head(server_.base() + "file");
  EXPECT_EQ(head.status, 200);
  ASSERT_TRUE(head.last_modified.has_value());
  EXPECT_EQ(*head.last_modified, 1704164645);
  EXPECT_EQ(work_ends, 0);  // no body, no transfer

  std::string body;
  client->Get(server_.base() + "file", &body);
  EXPECT_EQ(body, "<a/>");
  EXPECT_EQ(work_ends, 1);

  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(last_version_, "HTTP/1.1");
  EXPECT_EQ(std::string(httplib::detail::get_header_value(last_headers_, "Accept", 0, "")),
            "text/html, */*");
  EXPECT_EQ(std::string(httplib::detail::get_header_value(last_headers_, "User-Agent", 0, "")),
            "test agent");
}

TEST_F(HttpTest, NoLastModifiedGivesNone) {
  int work_ends = 0;
  EXPECT_FALSE(Client(&work_ends)->Head(server_.base() + "plain").last_modified.has_value());
}

TEST_F(HttpTest, FailuresThrowAndKeepNoErrorBody) {
  struct Case {
    const char* path;
    bool head;
  };
  for (const Case& c :
       {Case{"missing", true}, Case{"missing", false}, Case{"moved", false}, Case{"moved", true}}) {
    SCOPED_TRACE(c.path);
    int work_ends = 0;
    auto client = Client(&work_ends);
    std::string body;
    if (c.head) {
      EXPECT_THROW(client->Head(server_.base() + c.path), HttpError);
    } else {
      EXPECT_THROW(client->Get(server_.base() + c.path, &body), HttpError);
    }
    EXPECT_EQ(body, "");  // redirects are not followed, error pages are not taken
    EXPECT_EQ(work_ends, 0);
  }
}

// A client on a busy machine may send its request a while after its connection was opened;
// the tests' server answers it all the same, and then ends the connection.
TEST_F(HttpTest, TheTestServerAnswersARequestThatComesLate) {
  // Talks to the server over a raw socket, sending the request either at once or 300 ms after
  // connecting, then reads until the server closes.
  for (const int delay_ms : {0, 300}) {
    SCOPED_TRACE(delay_ms);
    const socket_t s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server_.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    const std::string request = "GET /plain HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(::send(s, request.data(), static_cast<int>(request.size()), 0),
              static_cast<int>(request.size()));
    std::string answer;
    char buffer[1024];
    for (int n; (n = static_cast<int>(::recv(s, buffer, sizeof buffer, 0))) > 0;) {
      answer.append(buffer, static_cast<size_t>(n));
    }
    httplib::detail::close_socket(s);
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_NE(answer.find("\r\n\r\nx"), std::string::npos);
  }
}

TEST_F(HttpTest, ClosedPortFails) {
  int work_ends = 0;
  // A port from ClosedPort is expected to refuse connections; the last check passes a non-HTTP
  // scheme, which the protocol list turns away.
  const std::string base = "http://127.0.0.1:" + std::to_string(qv::testing::ClosedPort()) + "/";
  EXPECT_THROW(Client(&work_ends)->Head(base + "file"), HttpError);
  EXPECT_FALSE(CanConnect(base, std::chrono::milliseconds(1000)));
  EXPECT_TRUE(CanConnect(server_.base(), std::chrono::milliseconds(1000)));
  EXPECT_FALSE(CanConnect("file:///etc/passwd", std::chrono::milliseconds(1000)));
}

TEST_F(HttpTest, BodiesThatDoNotEndWellFailAtTheirLimits) {
  settings_.total_timeout = std::chrono::milliseconds(1500);
  settings_.max_body_bytes = 1024;
  struct Case {
    const char* path;
    bool fails;
    size_t max_kept;  // bytes that may have reached the body before the failure
  } cases[] = {
      {"trickle", true, 1024},  // steady, so only the whole-request limit ends it
      {"endless", true, 1024},  // the size cap
      {"big", true, 1024},      // announced larger than the cap
      {"cut", true, 10},
      {"empty", false, 0},
      {"plain", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    int work_ends = 0;
    std::string body;
    auto client = Client(&work_ends);
    if (c.fails) {
      EXPECT_THROW(client->Get(server_.base() + c.path, &body), HttpError);
    } else {
      EXPECT_NO_THROW(client->Get(server_.base() + c.path, &body));
    }
    // Write never appends past the 1024-byte cap, and "cut" stops after the 10 bytes it sent.
    EXPECT_LE(body.size(), c.max_kept);
    // A 2xx answer's transfer ended, well or not, and that is told once.
    EXPECT_EQ(work_ends, 1);
  }
}

TEST_F(HttpTest, StalledServerEndsByReadTimeout) {
  int work_ends = 0;
  std::string body;
  // No status arrives before the read limit ends the request, so the work-end handler never runs.
  EXPECT_THROW(Client(&work_ends)->Get(server_.base() + "stall", &body), HttpError);
  EXPECT_EQ(work_ends, 0);
}

}  // namespace
}  // namespace qv::platform
