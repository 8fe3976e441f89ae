// The HTTP client on WinINet, the system's own stack: the user's proxy settings apply as in
// every other program. Nothing is cached, redirects are not followed, and cookies stay out of
// the user's store. The limits are kept here, since WinINet knows only per-call time-outs: the
// time one receive may wait is the read time-out or what is left of the whole request's time,
// whichever is shorter, and the body is counted as it comes.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wininet.h>

#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http.h"

namespace qv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one WinINet handle and closes it when destroyed; copying is barred, so no handle is closed
// twice.
class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr) ::InternetCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// Each char becomes one wchar_t of the same value, byte by byte, with no code-page conversion.
std::wstring Widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// Builds "url: reason (code)": common network failures get a short reason, any other code gets the
// general one, and the number is always kept.
std::string ErrorText(std::string_view url, DWORD code) {
  const char* what = "the request failed";
  switch (code) {
    case ERROR_INTERNET_TIMEOUT: what = "timed out"; break;
    case ERROR_INTERNET_CANNOT_CONNECT: what = "cannot connect"; break;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET: what = "the connection broke"; break;
    case ERROR_INTERNET_NAME_NOT_RESOLVED: what = "the host name is unknown"; break;
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
    case ERROR_INTERNET_INVALID_URL: what = "not an http address"; break;
    default: break;
  }
  return std::string(url) + ": " + what + " (" + std::to_string(code) + ")";
}

// WinINet takes time-outs as DWORD milliseconds; counts of zero or below become 1, so 0 ms or a
// deadline already passed still gives a positive wait.
DWORD Milliseconds(std::chrono::milliseconds ms) {
  return ms.count() < 1 ? 1 : static_cast<DWORD>(ms.count());
}

// The parts of an http(s) address; false when it is none.
struct UrlParts {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
  bool secure = false;
};

// InternetCrackUrlW splits the address into fixed buffers: up to 256 wide characters for the host
// and 2048 each for the path and the extra part. Only http and https addresses with a non-empty
// host pass.
bool CrackUrl(std::string_view url, UrlParts* parts) {
  const std::wstring wide = Widen(url);
  wchar_t host[256] = {};
  wchar_t path[2048] = {};
  wchar_t extra[2048] = {};
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host;
  c.dwHostNameLength = 256;
  c.lpszUrlPath = path;
  c.dwUrlPathLength = 2048;
  c.lpszExtraInfo = extra;
  c.dwExtraInfoLength = 2048;
  if (!::InternetCrackUrlW(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &c)) return false;
  if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS) return false;
  if (host[0] == 0) return false;
  parts->host = host;
  parts->port = c.nPort;
  parts->path = std::wstring(path) + extra;
  if (parts->path.empty()) parts->path = L"/";
  parts->secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// One WinINet session lives as long as the client; each Head or Get opens its own connection and
// request handles under it and closes them before returning.
class WinInetClient : public HttpClient {
 public:
  explicit WinInetClient(const HttpSettings& settings) : settings_(settings) {
    // INTERNET_OPEN_TYPE_PRECONFIG takes the proxy from the system's configuration; a failed open
    // throws, so a constructed client always holds a session.
    session_ = std::make_unique<Handle>(::InternetOpenW(
        Widen(settings.user_agent).c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (session_->get() == nullptr) throw HttpError("cannot open the system's HTTP stack");
    DWORD connect = Milliseconds(settings.connect_timeout);
    ::InternetSetOptionW(session_->get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connect,
                         sizeof connect);
    // The connect time-out and retries are set once on the session; the receive and send time-outs
    // are set per request, because they depend on the deadline.
    DWORD retries = 1;
    ::InternetSetOptionW(session_->get(), INTERNET_OPTION_CONNECT_RETRIES, &retries,
                         sizeof retries);
  }

  void SetWorkEndHandler(std::function<void()> handler) override { work_end_ = std::move(handler); }

  HttpResponse Head(std::string_view url) override { return Perform(url, nullptr, false); }

  // body may be null: the body is then read and checked against the limits, but not kept.
  HttpResponse Get(std::string_view url, std::string* body) override {
    return Perform(url, body, true);
  }

 private:
  HttpResponse Perform(std::string_view url, std::string* body, bool get) {
    // The deadline is fixed before the address is cracked or any handle is opened, so connecting
    // and sending count against total_timeout too.
    const Clock::time_point deadline = Clock::now() + settings_.total_timeout;
    UrlParts parts;
    if (!CrackUrl(url, &parts)) throw HttpError(std::string(url) + ": not an http address");
    Handle connection(::InternetConnectW(session_->get(), parts.host.c_str(), parts.port,
                                         nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (connection.get() == nullptr) throw HttpError(ErrorText(url, ::GetLastError()));
    // These flags bypass the cache both ways, return redirects as plain responses, keep cookies
    // out, suppress dialogs and ask for TLS when the scheme is https.
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                        INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                        INTERNET_FLAG_KEEP_CONNECTION |
                        (parts.secure ? INTERNET_FLAG_SECURE : 0);
    // Declared after connection, request is destroyed first when the scope ends, so the child
    // handle closes before its parent.
    Handle request(::HttpOpenRequestW(connection.get(), get ? L"GET" : L"HEAD",
                                      parts.path.c_str(), L"HTTP/1.1", nullptr, nullptr, flags,
                                      0));
    if (request.get() == nullptr) throw HttpError(ErrorText(url, ::GetLastError()));
    // Set before sending, so the send and the wait for the response headers follow the same rule
    // as each body read.
    SetReceiveTimeout(request.get(), deadline);
    // ADD with REPLACE puts the configured Accept line in place of any Accept header already on
    // the request.
    const std::wstring accept = L"Accept: " + Widen(settings_.accept) + L"\r\n";
    ::HttpAddRequestHeadersW(request.get(), accept.c_str(), static_cast<DWORD>(accept.size()),
                             HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    if (!::HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) {
      throw HttpError(ErrorText(url, ::GetLastError()));
    }

    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                          &size, nullptr)) {
      throw HttpError(ErrorText(url, ::GetLastError()));
    }
    response.status = static_cast<int32_t>(status);
    // Only 2xx passes; since redirects are not followed, a 301 or a 304 also ends here as an error
    // carrying its status.
    if (status < 200 || status > 299) {
      throw HttpError(std::string(url) + ": HTTP status " + std::to_string(status));
    }
    SYSTEMTIME modified{};
    size = sizeof modified;
    if (::HttpQueryInfoW(request.get(), HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME,
                         &modified, &size, nullptr)) {
      FILETIME file_time{};
      if (::SystemTimeToFileTime(&modified, &file_time)) {
        // FILETIME counts 100-nanosecond ticks since 1601; the two 32-bit halves are joined into
        // one number.
        const uint64_t ticks =
            (static_cast<uint64_t>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
        // Dividing by 10^7 gives seconds, and subtracting 11644473600 moves the origin to 1970:
        // 1970-01-01 00:00:00 gives 0. A missing or unreadable header leaves last_modified as it
        // was.
        response.last_modified = static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
      }
    }
    // HEAD ends here, so the work-end handler is never called for it.
    if (!get) return response;

    // From here on the transfer of a successful response has begun; its end is told however
    // it ends.
    struct TellEnd {
      const std::function<void()>& handler;
      // Runs on a normal return and while an exception from ReadBody unwinds, and calls the
      // handler only when one is set.
      ~TellEnd() {
        if (handler) handler();
      }
    } tell_end{work_end_};
    ReadBody(url, request.get(), deadline, body);
    return response;
  }

  void ReadBody(std::string_view url, HINTERNET request, Clock::time_point deadline,
                std::string* body) {
    const std::string too_large =
        std::string(url) + ": the body is larger than " + std::to_string(settings_.max_body_bytes) +
        " bytes";
    uint64_t announced = 0;
    bool has_length = false;
    wchar_t length_text[32] = {};
    DWORD size = sizeof length_text;
    // Content-Length arrives as text; a size above max_body_bytes fails before any byte is read.
    // Without the header, only the bytes counted in the loop limit the body.
    if (::HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, length_text, &size, nullptr)) {
      announced = std::wcstoull(length_text, nullptr, 10);
      has_length = true;
      if (announced > settings_.max_body_bytes) throw HttpError(too_large);
    }
    uint64_t received = 0;
    char buffer[16384];
    for (;;) {
      // Checked every round, so a server that keeps sending a little at a time cannot stretch the
      // request past total_timeout.
      if (Clock::now() >= deadline) {
        throw HttpError(std::string(url) + ": the request took longer than allowed");
      }
      // Reset every round: with a 30 s read time-out and 4 s left, the next wait gets 4000 ms.
      SetReceiveTimeout(request, deadline);
      // A read waits until its whole buffer is filled; asking what is there first makes it
      // return with what came, so that the limits are looked at as the data comes.
      DWORD available = 0;
      if (!::InternetQueryDataAvailable(request, &available, 0, 0)) {
        throw HttpError(ErrorText(url, ::GetLastError()));
      }
      DWORD read = 0;
      // Reads only what is already available, at most 16384 bytes, so the call returns without
      // waiting for a full buffer.
      if (available > 0 &&
          !::InternetReadFile(request, buffer, available < sizeof buffer ? available : sizeof buffer,
                              &read)) {
        throw HttpError(ErrorText(url, ::GetLastError()));
      }
      // With nothing available the read is skipped and read stays 0, which ends the loop; this is
      // also how the end of the body shows.
      if (read == 0) break;
      received += read;
      // Counted before appending, so the kept body never holds more than max_body_bytes.
      if (received > settings_.max_body_bytes) throw HttpError(too_large);
      if (body != nullptr) body->append(buffer, read);
    }
    // A connection closed before the announced length is a cut body, not a whole one.
    if (has_length && received != announced) {
      throw HttpError(std::string(url) + ": the body ended after " + std::to_string(received) +
                      " of " + std::to_string(announced) + " bytes");
    }
  }

  // One receive waits at most the read time-out, and never past the whole request's end.
  void SetReceiveTimeout(HINTERNET request, Clock::time_point deadline) const {
    // The shorter of the read time-out and the time left; once the deadline has passed, left is
    // negative and the wait becomes 1 ms.
    auto wait = settings_.read_timeout;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left < wait) wait = left;
    DWORD ms = Milliseconds(wait);
    ::InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
    ::InternetSetOptionW(request, INTERNET_OPTION_SEND_TIMEOUT, &ms, sizeof ms);
  }

  HttpSettings settings_;
  std::unique_ptr<Handle> session_;
  std::function<void()> work_end_;
};

// Winsock must be started before getaddrinfo and socket; call_once starts it only once per
// process, even with concurrent callers.
void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

}  // namespace

// Throws HttpError when the system's HTTP stack cannot be opened.
std::unique_ptr<HttpClient> NewHttpClient(const HttpSettings& settings) {
  return std::make_unique<WinInetClient>(settings);
}

// Checks only whether a TCP connection to the address's host and port opens within timeout, on
// plain sockets rather than WinINet. Returns false for an address that is not http or a host that
// does not resolve.
bool CanConnect(std::string_view url, std::chrono::milliseconds timeout) {
  UrlParts parts;
  if (!CrackUrl(url, &parts)) return false;
  StartWinsock();
  std::string host;
  // Narrows each wchar_t to a char by plain cast.
  for (wchar_t c : parts.host) host.push_back(static_cast<char>(c));
  // A bracketed IPv6 literal loses its brackets for getaddrinfo: "[::1]" becomes "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(parts.port).c_str(), &hints, &found) != 0) {
    return false;
  }
  bool connected = false;
  // Tries each resolved address in turn and stops at the first that connects; timeout applies to
  // each, so three addresses can take up to three times timeout.
  for (addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
    const SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    u_long non_blocking = 1;
    ::ioctlsocket(s, FIONBIO, &non_blocking);
    if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      connected = true;
    } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      // Splits milliseconds into seconds and microseconds: 1500 ms gives 1 s and 500000 µs.
      timeval wait{static_cast<long>(timeout.count() / 1000),
                   static_cast<long>((timeout.count() % 1000) * 1000)};
      // Connected means select saw the socket writable and not in the failure set, where a refused
      // connect is reported.
      connected = ::select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(s, &writable) &&
                  !FD_ISSET(s, &failed);
    }
    ::closesocket(s);
  }
  ::freeaddrinfo(found);
  return connected;
}

}  // namespace qv::platform
