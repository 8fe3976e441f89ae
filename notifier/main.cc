// lumenote: brings the vendor's online messages to the user. "-A" starts it in background
// mode. One copy runs per user session; a start in user mode while one runs hands over to it.
//
// The message server's base address is LUMENOTE_SERVER_BASE, fixed at build time, or the
// environment variable LUMENOTE_SERVER when it holds an http address ending in "/".
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "notifier/environment.h"
#include "notifier/global.h"
#include "notifier/mainform.h"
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

// The main thread's loop: window messages, the timer and the UI's own events, one at a time.
[[noreturn]] void RunMessageLoop(qv::notifier::Environment& env, Tf_qvmsgmainform& form,
                                 qv::platform::MessageWindow* messages) {
  constexpr std::chrono::milliseconds kUiTurn(50);
  for (;;) {
    try {
      // A request to end from outside (the session ending) ends the program here, between
      // two events, where no file is being written; like every ending, with exit code 0.
      if (qv::platform::TerminationRequested()) env.ExitProcess();
      if (form.Timer1().TakeTick()) form.Timer1Timer();
      const std::chrono::milliseconds wait = std::min(form.Timer1().TimeLeft(kUiTurn), kUiTurn);
      std::optional<qv::platform::WindowMessage> message;
      if (messages != nullptr) {
        message = messages->Wait(wait);
      } else {
        std::this_thread::sleep_for(wait);
      }
      if (message) form.Dispatch(*message);
      env.Ui().ProcessMessages();
      form.popups().Reap();
    } catch (const std::exception& error) {
      // The application's default report of a failure that no handler took; the loop goes on.
      qv::notifier::ShowErrorBox(env.Ui(), error);
      std::this_thread::sleep_for(kUiTurn);
    }
  }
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

  qv::notifier::SystemEnvironment env;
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
    form = std::make_unique<Tf_qvmsgmainform>(env, state, Tf_qvmsgmainform::Options{ServerBase()});
    form->FormShow();
  } catch (const std::exception& error) {
    // Every ending of the program has exit code 0, this one too.
    qv::notifier::ShowErrorBox(env.Ui(), error);
    return 0;
  }
  RunMessageLoop(env, *form, messages.get());
}
