// An HTTP server on 127.0.0.1 for tests, in-process: it listens on a free port from
// construction to destruction. Routes are set on server() before requests are made.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace qv::testing {

class LocalHttpServer {
 public:
  LocalHttpServer() {
    // One request per connection, answered with "Connection: close": the server's end waits
    // for every open connection, and a client that keeps its connections (the web engine does)
    // would hold each test for the whole keep-alive time. The wait for a connection's request
    // stays long, since it is also the wait for the first one: a client on a busy machine
    // sends it a while after connecting, and a connection closed before it came would fail
    // that request with no answer at all.
    server_.set_keep_alive_max_count(1);
    server_.set_keep_alive_timeout(5);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] {
      if (port_ > 0) server_.listen_after_bind();
    });
    // Ready once it listens; a server that could not bind fails the requests made to it.
    for (int i = 0; i < 5000 && port_ > 0 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~LocalHttpServer() {
    server_.stop();
    thread_.join();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  httplib::Server& server() { return server_; }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT/"
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (a server listened there a moment ago).
inline int ClosedPort() {
  LocalHttpServer server;
  return server.port();
}

}  // namespace qv::testing
