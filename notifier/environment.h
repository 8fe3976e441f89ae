// What the notifier's logic asks of the world outside it: the estimating program, the network,
// the message server, the clock's time zone, the screen, the UI and the end of the process.
// The program uses SystemEnvironment; tests replace single answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/local_time.h"
#include "platform/ui.h"

namespace qv::notifier {

// The desktop as a pop-up needs it for its placement, in pixels.
struct ScreenArea {
  int screen_width = 0;
  int work_top = 0;  // work area: the desktop without the taskbar
  int work_bottom = 0;
  // What a dialog frame (borders and title bar) adds to the client size.
  int frame_width = 0;
  int frame_height = 0;
};

class Environment {
 public:
  virtual ~Environment() = default;
  virtual bool HostRunning() = 0;
  // The computer's connection state (one query).
  virtual bool NetworkConnected() = 0;
  // Whether the server at the HTTP address `url` accepts a connection.
  virtual bool ServerReachable(const std::string& url) = 0;
  // A fresh HTTP client with the program's request defaults.
  virtual std::unique_ptr<platform::HttpClient> NewHttpClient() = 0;
  virtual platform::CivilTime LocalTimeOf(int64_t unix_seconds) = 0;
  virtual ScreenArea Screen() = 0;
  virtual platform::ui::Service& Ui() = 0;
  // Ends the process at once with exit code 0. The callers return right after it, so a test
  // double may simply record the call.
  virtual void ExitProcess() = 0;
};

// The settings behind SystemEnvironment.
struct SystemSettings {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds read_timeout{30000};
  // Whole time of one request and largest message file: a server that trickles or never
  // stops ends the request as a failed one.
  std::chrono::milliseconds total_timeout{120000};
  uint64_t max_body_bytes = 16u << 20;
  // The message server runs on this computer (a loopback address): reaching it needs no
  // network interface, so the connection state is not asked.
  bool server_on_this_computer = false;
};

// The real world, through the platform layer. Requests to the network run beside the event
// loop, which goes on serving messages, the windows and requests to end meanwhile.
class SystemEnvironment : public Environment {
 public:
  explicit SystemEnvironment(SystemSettings settings = {}) : settings_(settings) {}
  bool HostRunning() override;
  bool NetworkConnected() override;
  bool ServerReachable(const std::string& url) override;
  std::unique_ptr<platform::HttpClient> NewHttpClient() override;
  platform::CivilTime LocalTimeOf(int64_t unix_seconds) override;
  ScreenArea Screen() override;
  platform::ui::Service& Ui() override;
  void ExitProcess() override;

 private:
  SystemSettings settings_;
};

// Request headers of every client.
inline constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr const char* kAccept = "text/html, */*";

}  // namespace qv::notifier
