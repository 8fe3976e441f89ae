#include "notifier/app_loop.h"

#include "notifier/msginfo.h"

namespace qv::notifier {

struct MainLoopConnection::State {
  platform::EventLoop& loop;
  Environment& env;
  Tf_qvmsgmainform& form;
  uint32_t tick_call = 0;  // the loop's pending call for Timer1's next tick
  uint32_t reap_call = 0;  // the loop's pending call that frees destroyed pop-ups
  bool in_tick = false;

  // Waits anew for Timer1's next tick (nothing while it is disabled). A cycle that runs is
  // not entered again: its end waits anew.
  void ArmTimer() {
    loop.Cancel(tick_call);
    tick_call = 0;
    if (in_tick || !form.Timer1().enabled()) return;
    tick_call = loop.After(form.Timer1().TimeLeft(std::chrono::milliseconds(0)), [this] { Tick(); });
  }

  void Tick() {
    tick_call = 0;
    struct EndTick {
      State* self;
      ~EndTick() {
        self->in_tick = false;
        self->ArmTimer();
      }
    } end_tick{this};
    in_tick = true;
    if (form.Timer1().TakeTick()) form.Timer1Timer();
    env.Ui().ProcessMessages();
  }

  void ReapSoon() {
    if (reap_call != 0) return;
    reap_call = loop.After(std::chrono::milliseconds(0), [this] {
      reap_call = 0;
      // Pop-ups destroyed from their own handlers are freed here, between events.
      form.popups().Reap();
    });
  }
};

MainLoopConnection::MainLoopConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}

MainLoopConnection::~MainLoopConnection() {
  state_->form.Timer1().SetOnChange(nullptr);
  state_->form.popups().SetOnDestroyed(nullptr);
  state_->loop.Cancel(state_->tick_call);
  state_->loop.Cancel(state_->reap_call);
}

std::unique_ptr<MainLoopConnection> ConnectMainLoop(platform::EventLoop& loop, Environment& env,
                                                    Tf_qvmsgmainform& form,
                                                    platform::MessageWindow* messages) {
  auto state = std::make_unique<MainLoopConnection::State>(
      MainLoopConnection::State{loop, env, form});
  MainLoopConnection::State* hooks = state.get();
  // A request to end from outside (the session ending) ends the program between two events,
  // where no file is being written; like every ending, with exit code 0.
  loop.WatchTermination([&env] { env.ExitProcess(); });
  if (messages != nullptr) {
    loop.WatchMessages(*messages, [&env, &form](const platform::WindowMessage& message) {
      form.Dispatch(message);
      env.Ui().ProcessMessages();
    });
  }
  form.Timer1().SetOnChange([hooks] { hooks->ArmTimer(); });
  form.popups().SetOnDestroyed([hooks] { hooks->ReapSoon(); });
  hooks->ArmTimer();
  // The application's default report of a failure that no handler took; the loop goes on.
  loop.OnFailure([&env](const std::exception& error) { ShowErrorBox(env.Ui(), error); });
  return std::make_unique<MainLoopConnection>(std::move(state));
}

}  // namespace qv::notifier
