/*
 * Runs the main window's life: the constructor builds the window and the list page, FormShow arms
 * the timer, and each Timer1Timer tick passes two CheckOnline checks (arguments 0 and 1),
 * refreshes the fetched list, then either rebuilds the page in user mode or lets the pop-ups show
 * the next unseen message in background mode. Window messages arrive through Dispatch, which runs
 * the application hook before the close handling, and backend UI events arrive through OnEvent. A
 * link click reaches the form as a status-text change followed by a NewWindow2 request, so the
 * remembered status text names the link. The pop-ups share state_.auto_mode through their show
 * condition.
 */
#include "notifier/mainform.h"

#include "notifier/ini_file.h"
#include "notifier/msg_page.h"
#include "notifier/polling.h"

namespace qv::notifier {

Tf_qvmsgmainform::Tf_qvmsgmainform(Environment& env, AppState& state, Options options)
    : env_(env),
      state_(state),
      options_(std::move(options)),
      popups_(env, state.paths, [this] { return state_.auto_mode && window_ != nullptr; }) {
  window_ = env_.Ui().NewWindow(kMainFormClass);
  window_->Set("", "ApplicationTitle", ApplicationTitle());
  window_->Set("", "Caption", MainCaption());
  window_->Set("", "ClientWidth", std::to_string(kClientWidth));
  window_->Set("", "ClientHeight", std::to_string(kClientHeight));
  window_->Set("", "Position", "poDesktopCenter");
  window_->Set("", "Color", "clWindow");
  window_->Set("", "AlphaBlend", "1");
  // In background mode the window starts fully transparent, so creating it shows nothing on
  // screen.
  window_->Set("", "AlphaBlendValue", state_.auto_mode ? "0" : "255");
  window_->SetEventHandler([this](const platform::ui::Event& event) { OnEvent(event); });
  // A failed build is reported and swallowed, so construction still succeeds and main goes on to
  // FormShow.
  try {
    BuildMsgPage();
  } catch (const std::exception& error) {
    ShowErrorBox(env_.Ui(), error);
  }
}

Tf_qvmsgmainform::~Tf_qvmsgmainform() {
  // The body runs before any member is destroyed, so the pop-ups are torn down while the window
  // and env_ still exist.
  popups_.Destroy();
  popups_.Reap();
}

void Tf_qvmsgmainform::FormShow() {
  if (state_.auto_mode) {
    window_->Set("", "AlphaBlend", "1");
    window_->Set("", "AlphaBlendValue", "0");
    window_->Set("", "TaskbarEntry", "0");
  }
  window_->Show();
  // The first cycle runs as soon as the loop turns; the cycle itself sets the long interval.
  timer1_.SetInterval(std::chrono::milliseconds(1));
  timer1_.SetEnabled(true);
}

void Tf_qvmsgmainform::Dispatch(const platform::WindowMessage& message) {
  ApplicationEvents1Message(message);
  if (message.message == kCloseMessage) WMClose();
}

void Tf_qvmsgmainform::ApplicationEvents1Message(const platform::WindowMessage& message) {
  if (message.message == kHostCheckMessage) {
    // This holds in both modes: the program ends whenever the host is gone.
    if (!env_.HostRunning()) env_.ExitProcess();
  } else if (message.message == kHandOverMessage) {
    try {
      // The page is rebuilt before the window is made visible, and auto_mode is cleared last. A
      // second hand-over therefore repeats the same steps, and from then on WMClose ends the
      // program.
      BuildMsgPage();
    } catch (const std::exception& error) {
      ShowErrorBox(env_.Ui(), error);
    }
    window_->Set("", "AlphaBlend", "1");
    window_->Set("", "AlphaBlendValue", "255");
    window_->Set("", "TaskbarEntry", "1");
    window_->Show();
    state_.auto_mode = false;
    window_->Set("", "FormStyle", "fsStayOnTop");
  }
}

void Tf_qvmsgmainform::WMClose() {
  // In background mode the close request is ignored, so the invisible window outlives it.
  if (state_.auto_mode) return;
  env_.ExitProcess();
}

void Tf_qvmsgmainform::BuildMsgPage() {
  WriteMsgPage(state_.paths);
  window_->Set("wb", "Navigate", state_.paths.msg_html);
}

void Tf_qvmsgmainform::Timer1Timer() {
  try {
    // On the first tick the 1 ms start interval differs from poll_interval (600000 ms by default),
    // so the timer is restarted once with the long interval. Later ticks skip this.
    if (timer1_.interval() != options_.poll_interval) {
      timer1_.SetEnabled(false);
      timer1_.SetInterval(options_.poll_interval);
      timer1_.SetEnabled(true);
    }
    if (!CheckOnline(env_, 0, options_.server_base)) return;
    if (!CheckOnline(env_, 1, options_.server_base)) return;
    if (state_.auto_mode && !env_.HostRunning()) {
      env_.ExitProcess();
      return;
    }
    bool refreshed = false;
    {
      // The guard's destructor clears the flag even when RefreshFetchedList throws, so the flag is
      // never left set.
      struct DownloadMark {
        MsgInfoPopups& popups;
        ~DownloadMark() { popups.set_download_running(false); }
      } mark{popups_};
      popups_.set_download_running(true);
      refreshed = RefreshFetchedList(env_, state_.paths, options_.server_base);
    }
    // The page or the pop-up is touched only when the refresh reports success.
    if (!refreshed) return;
    ShowStep();
  } catch (const std::exception&) {
    // Nothing of the cycle is shown to the user; the next tick tries again.
  }
}

void Tf_qvmsgmainform::ShowStep() {
  if (state_.auto_mode) {
    // A pop-up is shown only when the config's remnant flag is set and none is open, so a timer
    // tick never replaces an open pop-up.
    if (IniFile(state_.paths.cfg_ini).ReadBool(kMsgSection, kRemnantKey, false) &&
        popups_.open() == nullptr) {
      popups_.ShowNextUnseen();
    }
  } else {
    BuildMsgPage();
  }
}

void Tf_qvmsgmainform::wbStatusTextChange(const std::string& text) { last_status_text_ = text; }

void Tf_qvmsgmainform::wbNewWindow2() {
  // The request itself is always cancelled: the list page never opens a browser window.
  if (last_status_text_ == state_.paths.msg_html) return;
  popups_.OpenFromLink(last_status_text_);
}

void Tf_qvmsgmainform::OnEvent(const platform::ui::Event& event) {
  // Handler failures end in the error box rather than leaving this method.
  try {
    if (event.control == "wb" && event.name == "StatusTextChange") {
      wbStatusTextChange(event.arg);
    } else if (event.control == "wb" && event.name == "NewWindow2") {
      wbNewWindow2();
    } else if (event.control.empty() && event.name == "Close") {
      WMClose();
    }
  } catch (const std::exception& error) {
    ShowErrorBox(env_.Ui(), error);
  }
}

}  // namespace qv::notifier
