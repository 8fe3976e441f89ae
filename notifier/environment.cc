/*
 * Adapts the platform layer to the notifier's Environment interface, taking timeouts and the
 * loopback flag from the stored SystemSettings. The connection test and every HTTP request go
 * through platform::RunBesideLoop, so each call blocks its caller until the worker finishes while
 * the event loop keeps running. NewHttpClient wraps each platform client in BesideLoopClient,
 * which moves the inner client's end-of-transfer signal onto the calling thread.
 */
#include "notifier/environment.h"

#include <cstdio>
#include <cstdlib>

#include "notifier/global.h"
#include "platform/connectivity.h"
#include "platform/event_loop.h"

namespace qv::notifier {
namespace {

// A client whose requests run off the event loop. The end-of-transfer handler is called on
// the loop's thread once the request is over.
class BesideLoopClient : public platform::HttpClient {
 public:
  explicit BesideLoopClient(std::unique_ptr<platform::HttpClient> inner)
      : inner_(std::move(inner)) {
    // The inner handler only records the end; the outer handler is called later by Run on the
    // calling thread, not from the worker.
    inner_->SetWorkEndHandler([this] { transfer_ended_ = true; });
  }
  void SetWorkEndHandler(std::function<void()> handler) override {
    work_end_ = std::move(handler);
  }
  platform::HttpResponse Head(std::string_view url) override {
    return Run([&] { return inner_->Head(url); });
  }
  platform::HttpResponse Get(std::string_view url, std::string* body) override {
    return Run([&] { return inner_->Get(url, body); });
  }

 private:
  template <typename Request>
  platform::HttpResponse Run(Request request) {
    platform::HttpResponse response;
    // Reset for each request, so an end reported by an earlier request does not fire the handler
    // for this one.
    transfer_ended_ = false;
    struct TellEnd {
      BesideLoopClient* self;
      // Runs as Run returns, after RunBesideLoop came back, and also when the request throws, so a
      // reported end reaches the handler in both cases.
      ~TellEnd() {
        if (self->transfer_ended_ && self->work_end_) self->work_end_();
      }
    } tell_end{this};
    platform::RunBesideLoop([&] { response = request(); });
    return response;
  }

  std::unique_ptr<platform::HttpClient> inner_;
  std::function<void()> work_end_;
  bool transfer_ended_ = false;  // written by the worker, read after it was joined
};

}  // namespace

bool SystemEnvironment::HostRunning() { return notifier::HostRunning(); }

bool SystemEnvironment::NetworkConnected() {
  return settings_.server_on_this_computer || platform::NetworkConnected();
}

bool SystemEnvironment::ServerReachable(const std::string& url) {
  bool reachable = false;
  platform::RunBesideLoop(
      [&] { reachable = platform::CanConnect(url, settings_.connect_timeout); });
  return reachable;
}

std::unique_ptr<platform::HttpClient> SystemEnvironment::NewHttpClient() {
  platform::HttpSettings http;
  http.accept = kAccept;
  http.user_agent = kUserAgent;
  http.connect_timeout = settings_.connect_timeout;
  http.read_timeout = settings_.read_timeout;
  http.total_timeout = settings_.total_timeout;
  http.max_body_bytes = settings_.max_body_bytes;
  return std::make_unique<BesideLoopClient>(platform::NewHttpClient(http));
}

platform::CivilTime SystemEnvironment::LocalTimeOf(int64_t unix_seconds) {
  return platform::LocalTimeOf(unix_seconds);
}

ScreenArea SystemEnvironment::Screen() {
  const platform::ui::Desktop desktop = Ui().GetDesktop();
  return ScreenArea{desktop.screen_width, desktop.work_top, desktop.work_bottom,
                    desktop.frame_width, desktop.frame_height};
}

platform::ui::Service& SystemEnvironment::Ui() { return platform::ui::Ui(); }

void SystemEnvironment::ExitProcess() {
  // std::_Exit runs no atexit handlers or destructors and flushes nothing, so every open output
  // stream is flushed first.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace qv::notifier
