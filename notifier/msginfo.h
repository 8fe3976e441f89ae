// The pop-up that shows one message's web page (form Tf_msginfo), and the slot that holds the
// one pop-up there may be (f_msginfo) with the two ways of opening it: a link click on the list
// page and the next unseen message. A message counts as shown once its page has loaded
// completely; it is then recorded in the kept list.
//
// What the pop-up asks of the UI backend. Properties of the window: ClientWidth, ClientHeight,
// BorderStyle ("bsDialog"), FormStyle, Caption, AlphaBlend, AlphaBlendValue, Left, Top,
// AnimateWindow ("AW_BLEND 2000" before showing, "AW_BLEND AW_HIDE 500" before hiding: the
// blend runs before Show/Hide return); of "WebBrowser": Navigate. Events: "WebBrowser"
// DocumentComplete (arg: the ready state, 4 when complete), "" Close.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notifier/environment.h"
#include "notifier/global.h"
#include "notifier/msg_list.h"

namespace qv::notifier {

class Tf_msginfo {
 public:
  inline static constexpr int kClientWidth = 250;
  inline static constexpr int kClientHeight = 158;
  inline static constexpr int kReadyStateComplete = 4;

  // Creates the hidden window. `on_close_request` runs when the user closes it.
  Tf_msginfo(Environment& env, const NotifierPaths& paths,
             std::function<void(Tf_msginfo&)> on_close_request);

  // Caption, opacity 0 and the message to show and record.
  void Prepare(const MsgRecord& message, const std::string& url);
  // Places the window at the bottom right of the work area, fades it in and starts loading.
  void FormShow();
  // Every document-complete event: fully opaque; recorded once the page is complete.
  void WebBrowserDocumentComplete(int ready_state);
  // Stops the page and fades the window out.
  void FormClose();
  // Destroys the window at once (without fading). The object stays until its owner frees it.
  void FormDestroy();

  bool destroyed() const { return window_ == nullptr; }
  int32_t window_id() const { return window_id_; }

  std::string FUrl, FMsgId, FTitle, FValidDate, FContent, FAddress;

 private:
  void OnEvent(const platform::ui::Event& event);

  Environment& env_;
  const NotifierPaths& paths_;
  std::function<void(Tf_msginfo&)> on_close_request_;
  std::unique_ptr<platform::ui::Window> window_;
  int32_t window_id_ = 0;
};

// The address a pop-up may show: web addresses (http, https) pass; anything else, which could
// open local files or run script in the browser, becomes a blank page.
std::string SafePageAddress(const std::string& address);

// Shows a failure in the program's error box (the default report of failures in handlers):
// the user sees the fixed text ErrorBoxText(); the failure's own text goes to standard error.
void ShowErrorBox(platform::ui::Service& ui, const std::exception& error);

// f_msginfo: at most one pop-up at a time.
class MsgInfoPopups {
 public:
  // `next_on_close` tells, when the user closes a pop-up, whether the next unseen message
  // pops up (background mode while the main window exists).
  MsgInfoPopups(Environment& env, const NotifierPaths& paths, std::function<bool()> next_on_close);
  ~MsgInfoPopups();

  Tf_msginfo* open() const { return f_msginfo_.get(); }

  // A click on the list page's link `link` (the last status text): the pop-up with the data
  // of the link's section in Htmlcfg.ini, showing the link's address.
  void OpenFromLink(const std::string& link);
  // Opens the first unseen message, or marks that none is left ("RemnantMsg" := "0"). Throws
  // when the lists cannot be loaded (after marking none left).
  void ShowNextUnseen();
  // Set while a polling cycle's download runs: a list that cannot be read meanwhile does not
  // clear "RemnantMsg".
  void set_download_running(bool running) { download_running_ = running; }
  // Destroys the open pop-up, if any, at once.
  void Destroy();
  // Frees the pop-ups destroyed since the last call. Called between events, never from a
  // pop-up's own handler.
  void Reap();
  // Called whenever a pop-up has been destroyed, so that the loop reaps it at its next turn;
  // an empty function stops the calls.
  void SetOnDestroyed(std::function<void()> on_destroyed) { on_destroyed_ = std::move(on_destroyed); }

 private:
  void Open(const MsgRecord& message, const std::string& url);
  void OnCloseRequest(Tf_msginfo& popup);

  Environment& env_;
  const NotifierPaths& paths_;
  std::function<bool()> next_on_close_;
  std::unique_ptr<Tf_msginfo> f_msginfo_;
  std::vector<std::unique_ptr<Tf_msginfo>> destroyed_;
  std::function<void()> on_destroyed_;
  bool download_running_ = false;
};

}  // namespace qv::notifier
