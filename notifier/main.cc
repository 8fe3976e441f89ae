// lumenote: brings the vendor's online messages to the user. "-A" starts it in background
// mode. One copy runs per user session; a start in user mode while one runs hands over to it.
//
// The message server's base address is LUMENOTE_SERVER_BASE, fixed at build time, or the
// environment variable LUMENOTE_SERVER when it holds an http address ending in "/". A server
// on this computer is polled without asking whether a network interface is up.
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "notifier/app_loop.h"
#include "notifier/environment.h"
#include "notifier/global.h"
#include "notifier/mainform.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/named_lock.h"
#include "platform/os_error.h"
#include "platform/termination.h"
#include "platform/window_messages.h"

#ifndef LUMENOTE_SERVER_BASE
#define LUMENOTE_SERVER_BASE "http://msg.qavel.cn/"
#endif

namespace {

using qv::notifier::Tf_qvmsgmainform;

bool IsServerBase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.size() > 8 && text.compare(0, 7, "http://") == 0 && text.back() == '/';
}

std::string ServerBase() {
  const char* env = std::getenv("LUMENOTE_SERVER");
  if (env != nullptr && IsServerBase(env)) return env;
  return LUMENOTE_SERVER_BASE;
}

// Whether the server base names this computer: 127.x.x.x, [::1] or localhost.
bool OnThisComputer(const std::string& base) {
  std::string host = base.substr(7);  // after "http://"
  host = host.substr(0, host[0] == '[' ? host.find(']') + 1 : host.find_first_of(":/"));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host.rfind("127.", 0) == 0 || host == "[::1]" || host == "localhost";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    qv::platform::WatchTerminationRequests();
  } catch (const qv::platform::OsError&) {
    // Unwatched, such a request still ends the program, only not with its own exit code.
  }
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  qv::notifier::AppState state;
  state.auto_mode = qv::notifier::ParseAutoMode(arguments);

  std::unique_ptr<qv::platform::NamedLock> instance_lock;
  if (qv::notifier::AlreadyRunning(state.auto_mode, &instance_lock)) return 0;

  const std::string server_base = ServerBase();
  qv::notifier::SystemSettings settings;
  settings.server_on_this_computer = OnThisComputer(server_base);
  qv::notifier::SystemEnvironment env(settings);
  std::unique_ptr<qv::platform::MessageWindow> messages;
  std::unique_ptr<Tf_qvmsgmainform> form;
  try {
    state.paths = qv::notifier::InitPaths(qv::platform::ParentPath(qv::platform::ExecutablePath()));
    // The window becomes reachable for posted messages once it exists.
    try {
      messages = qv::platform::OpenMessageWindow(qv::notifier::kMainFormClass,
                                                 qv::notifier::MainCaption());
    } catch (const qv::platform::OsError&) {
      // Without its socket the program still polls; it only cannot be reached.
    }
    form = std::make_unique<Tf_qvmsgmainform>(env, state, Tf_qvmsgmainform::Options{server_base});
    form->FormShow();
  } catch (const std::exception& error) {
    // Every ending of the program has exit code 0, this one too.
    qv::notifier::ShowErrorBox(env.Ui(), error);
    return 0;
  }
  qv::platform::EventLoop loop;
  const auto connection = qv::notifier::ConnectMainLoop(loop, env, *form, messages.get());
  loop.Run();
  return 0;
}
