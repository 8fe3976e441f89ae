// The HTTP client on libcurl.
#include <curl/curl.h>

#include <mutex>
#include <string>

#include "platform/http.h"

namespace qv::platform {
namespace {

// curl_global_init must run before any handle is made and is not thread-safe, so the once_flag
// runs it once per process; both NewHttpClient and CanConnect go through here.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Read time-outs are given to curl as a low-speed limit (less than one byte per second for that
// many whole seconds).
long ReadTimeoutSeconds(std::chrono::milliseconds timeout) {
  // Rounds up to whole seconds, with a floor of 1: 1000 ms gives 1, 1500 ms gives 2, and 0 still
  // gives 1, so that a read limit is always set.
  const long seconds = static_cast<long>((timeout.count() + 999) / 1000);
  return seconds < 1 ? 1 : seconds;
}

// Owns one easy handle and cleans it up once; it is not copyable, so the handle cannot be freed
// twice. A failed creation throws HttpError, which CanConnect turns into false.
class Easy {
 public:
  Easy() : handle_(curl_easy_init()) {
    if (handle_ == nullptr) throw HttpError("cannot create an HTTP client");
  }
  ~Easy() { curl_easy_cleanup(handle_); }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

class CurlClient : public HttpClient {
 public:
  explicit CurlClient(const HttpSettings& settings) : max_body_bytes_(settings.max_body_bytes) {
    CURL* h = easy_.get();
    // curl keeps a pointer to this list instead of copying it, so the list lives in headers_ until
    // the destructor; string options such as the user agent are copied by curl.
    headers_ = curl_slist_append(nullptr, ("Accept: " + settings.accept).c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h, CURLOPT_USERAGENT, settings.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");       // no proxy, whatever the environment says
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookies kept in memory for this client
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, ReadTimeoutSeconds(settings.read_timeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
    // Refuses bodies whose announced size exceeds the cap; Write enforces the same cap on the
    // bytes that actually arrive.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.max_body_bytes));
    // Lets curl parse Last-Modified, which Perform reads back afterwards as CURLINFO_FILETIME_T.
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlClient::Write);
    // The callback receives `this`, so the client must stay where it is; NewHttpClient keeps it on
    // the heap.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  }
  ~CurlClient() override { curl_slist_free_all(headers_); }

  void SetWorkEndHandler(std::function<void()> handler) override { work_end_ = std::move(handler); }

  HttpResponse Head(std::string_view url) override {
    // CURLOPT_NOBODY stays set on the handle, so Get must clear it again and also set HTTPGET,
    // since a single handle serves both kinds of request.
    curl_easy_setopt(easy_.get(), CURLOPT_NOBODY, 1L);
    return Perform(url, nullptr, false);
  }

  HttpResponse Get(std::string_view url, std::string* body) override {
    curl_easy_setopt(easy_.get(), CURLOPT_NOBODY, 0L);
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPGET, 1L);
    return Perform(url, body, true);
  }

 private:
  // The first chunk checks the status, so a non-2xx page is refused and never reaches *body. Bytes
  // are counted before they are appended: with a cap of 1024, a chunk that would bring the total
  // to 1030 is refused and not kept. For Head, body_ is null and nothing is stored.
  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlClient*>(user);
    const size_t n = size * count;
    if (!self->body_began_) {
      // Only the body of a successful response is wanted; others end the transfer here.
      long status = 0;
      curl_easy_getinfo(self->easy_.get(), CURLINFO_RESPONSE_CODE, &status);
      if (status < 200 || status > 299) return CURL_WRITEFUNC_ERROR;
      self->body_began_ = true;
    }
    self->received_ += n;
    if (self->received_ > self->max_body_bytes_) {
      self->too_large_ = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (self->body_ != nullptr) self->body_->append(data, n);
    return n;
  }

  HttpResponse Perform(std::string_view url, std::string* body, bool get) {
    CURL* h = easy_.get();
    const std::string address(url);
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    // All per-request state is reset before each transfer, because one handle and its callback
    // serve every request of the client.
    body_ = body;
    body_began_ = false;
    received_ = 0;
    too_large_ = false;
    const CURLcode code = curl_easy_perform(h);
    // Cleared so that the caller's string is never touched after Perform returns.
    body_ = nullptr;

    HttpResponse response;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int32_t>(status);
    // The body's transfer ended once a GET had its successful status, whatever came after,
    // an empty body included.
    if (get && status >= 200 && status <= 299 && work_end_) work_end_();
    if (too_large_ || code == CURLE_FILESIZE_EXCEEDED) {
      throw HttpError(address + ": the body is larger than " + std::to_string(max_body_bytes_) +
                      " bytes");
    }
    // A write error from Write refusing a non-2xx status (no body begun, status known) is not a
    // transport failure; it falls through to the status check, which reports the HTTP status.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && !body_began_ && status != 0)) {
      throw HttpError(address + ": " + curl_easy_strerror(code));
    }
    if (status < 200 || status > 299) {
      throw HttpError(address + ": HTTP status " + std::to_string(status));
    }
    curl_off_t file_time = -1;
    // curl gives -1 when Last-Modified is absent or unreadable, which leaves last_modified empty.
    if (curl_easy_getinfo(h, CURLINFO_FILETIME_T, &file_time) == CURLE_OK && file_time >= 0) {
      response.last_modified = static_cast<int64_t>(file_time);
    }
    return response;
  }

  Easy easy_;
  curl_slist* headers_ = nullptr;
  std::function<void()> work_end_;
  uint64_t max_body_bytes_;
  std::string* body_ = nullptr;
  bool body_began_ = false;
  uint64_t received_ = 0;
  bool too_large_ = false;
};

}  // namespace

std::unique_ptr<HttpClient> NewHttpClient(const HttpSettings& settings) {
  GlobalInit();
  return std::make_unique<CurlClient>(settings);
}

// CONNECT_ONLY stops once the connection is up. The protocol list makes any scheme other than http
// and https fail, and the handle is freed at the end of the try scope.
bool CanConnect(std::string_view url, std::chrono::milliseconds timeout) {
  try {
    GlobalInit();
    Easy easy;
    const std::string address(url);
    curl_easy_setopt(easy.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    return curl_easy_perform(easy.get()) == CURLE_OK;
  } catch (const HttpError&) {
    return false;
  }
}

}  // namespace qv::platform
