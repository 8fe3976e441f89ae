#include "notifier/app_loop.h"

#include "notifier/msginfo.h"

namespace qv::notifier {

void ConnectMainLoop(platform::EventLoop& loop, Environment& env, Tf_qvmsgmainform& form,
                     platform::MessageWindow* messages) {
  // A request to end from outside (the session ending) ends the program between two events,
  // where no file is being written; like every ending, with exit code 0.
  loop.WatchTermination([&env] { env.ExitProcess(); });
  if (messages != nullptr) {
    loop.WatchMessages(*messages,
                       [&form](const platform::WindowMessage& message) { form.Dispatch(message); });
  }
  loop.Every(kLoopTurn, [&env, &form] {
    if (form.Timer1().TakeTick()) form.Timer1Timer();
    env.Ui().ProcessMessages();
    // Pop-ups destroyed from their own handlers are freed here, between events.
    form.popups().Reap();
  });
  // The application's default report of a failure that no handler took; the loop goes on.
  loop.OnFailure([&env](const std::exception& error) { ShowErrorBox(env.Ui(), error); });
}

}  // namespace qv::notifier
