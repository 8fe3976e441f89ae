// A small HTTP client: HEAD and GET over HTTP/1.1 with fixed request headers, no redirects, no
// proxy, cookies kept for the client's life, connect and read time-outs so that a stalled
// server ends a request as a failed one, and a limit on each request's whole time and on the
// body's size so that a server that trickles or never stops sending ends it too. One client
// serves one series of requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::platform {

// A request that failed: no connection, a time-out, a broken transfer or a status that is not
// a success (2xx).
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpSettings {
  std::string accept = "text/html, */*";
  std::string user_agent;
  // Time allowed to set up the connection.
  std::chrono::milliseconds connect_timeout{15000};
  // Time the server may go without sending anything before the request is given up.
  std::chrono::milliseconds read_timeout{30000};
  // Time one request may take from start to end, however steadily the server sends.
  std::chrono::milliseconds total_timeout{120000};
  // Largest body accepted; a longer one (announced or received) fails the request.
  uint64_t max_body_bytes = 16u << 20;
};

struct HttpResponse {
  int32_t status = 0;
  // The Last-Modified header as seconds since 1970-01-01 UTC; none when absent or unreadable.
  std::optional<int64_t> last_modified;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Called when the transfer of a GET's successful (2xx) response ended, whether completely or
  // broken off, and also when its body is empty. A HEAD request has no body and never calls it.
  virtual void SetWorkEndHandler(std::function<void()> handler) = 0;
  // Throws HttpError.
  virtual HttpResponse Head(std::string_view url) = 0;
  // Appends the body to *body as it arrives (also what came before a failure). Returns only
  // when the whole body came; throws HttpError otherwise.
  virtual HttpResponse Get(std::string_view url, std::string* body) = 0;
};

std::unique_ptr<HttpClient> NewHttpClient(const HttpSettings& settings);

// Whether a TCP connection to the host and port of the HTTP address `url` can be opened
// within `timeout`. Any failure reads as false.
bool CanConnect(std::string_view url, std::chrono::milliseconds timeout);

}  // namespace qv::platform
