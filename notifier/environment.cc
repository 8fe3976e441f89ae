#include "notifier/environment.h"

#include <cstdio>
#include <cstdlib>

#include "notifier/global.h"
#include "platform/connectivity.h"

namespace qv::notifier {

bool SystemEnvironment::HostRunning() { return notifier::HostRunning(); }

bool SystemEnvironment::NetworkConnected() { return platform::NetworkConnected(); }

bool SystemEnvironment::ServerReachable(const std::string& url) {
  return platform::CanConnect(url, settings_.connect_timeout);
}

std::unique_ptr<platform::HttpClient> SystemEnvironment::NewHttpClient() {
  platform::HttpSettings http;
  http.accept = kAccept;
  http.user_agent = kUserAgent;
  http.connect_timeout = settings_.connect_timeout;
  http.read_timeout = settings_.read_timeout;
  return platform::NewHttpClient(http);
}

platform::CivilTime SystemEnvironment::LocalTimeOf(int64_t unix_seconds) {
  return platform::LocalTimeOf(unix_seconds);
}

ScreenArea SystemEnvironment::Screen() {
  // Without a graphical backend there is no screen to ask; this stands for a common desktop
  // with the taskbar at the bottom.
  return ScreenArea{1366, 0, 728, 6, 29};
}

platform::ui::Service& SystemEnvironment::Ui() { return platform::ui::Ui(); }

void SystemEnvironment::ExitProcess() {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace qv::notifier
