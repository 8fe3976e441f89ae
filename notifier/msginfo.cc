#include "notifier/msginfo.h"

#include <cstdio>
#include <cstdlib>

#include "notifier/ini_file.h"
#include "notifier/msg_page.h"
#include "notifier/polling.h"
#include "platform/ansi_chars.h"
#include "platform/code_page.h"

namespace qv::notifier {
namespace {

MsgListPaths ListPaths(const NotifierPaths& paths) {
  return MsgListPaths{paths.new_msg_xml, paths.msg_list_xml};
}

// A value of a message's section in Htmlcfg.ini as the pop-up reads it: through a buffer of
// 2048 bytes, so at most 2047 bytes come back. The cut never splits a two-byte CP936
// character, so the value stays text that the kept list can record.
std::string ReadSectionValue(const IniFile& ini, const std::string& section, const char* key) {
  constexpr size_t kMaxValueBytes = 2047;
  return std::string(
      platform::CutToWholeChars(ini.ReadString(section, key, ""), kMaxValueBytes));
}

}  // namespace

std::string SafePageAddress(const std::string& address) {
  if (platform::StartsWithAsciiNoCase(address, "http://") ||
      platform::StartsWithAsciiNoCase(address, "https://")) {
    return address;
  }
  return "about:blank";
}

void ShowErrorBox(platform::ui::Service& ui, const std::exception& error) {
  // The user reads one fixed sentence; what went wrong, in the words of the layer that failed,
  // is for whoever looks at the program's error output.
  std::fprintf(stderr, "lumenote: %s\n", error.what());
  std::fflush(stderr);
  platform::ui::MessageBoxRequest box;
  box.text = ErrorBoxText();
  box.caption = ApplicationTitle();
  box.icon = platform::ui::Icon::kError;
  ui.ShowMessage(box);
}

Tf_msginfo::Tf_msginfo(Environment& env, const NotifierPaths& paths,
                       std::function<void(Tf_msginfo&)> on_close_request)
    : env_(env), paths_(paths), on_close_request_(std::move(on_close_request)) {
  window_ = env_.Ui().NewWindow(kMsgInfoFormClass);
  window_id_ = window_->id();
  window_->Set("", "ClientWidth", std::to_string(kClientWidth));
  window_->Set("", "ClientHeight", std::to_string(kClientHeight));
  window_->Set("", "BorderStyle", "bsDialog");
  window_->Set("", "FormStyle", "fsStayOnTop");
  window_->SetEventHandler([this](const platform::ui::Event& event) { OnEvent(event); });
}

void Tf_msginfo::Prepare(const MsgRecord& message, const std::string& url) {
  window_->Set("", "Caption", message.title);
  window_->Set("", "AlphaBlend", "1");
  window_->Set("", "AlphaBlendValue", "0");
  FUrl = url;
  FTitle = message.title;
  FMsgId = message.id;
  FValidDate = message.valid_date;
  FContent = message.content;
  FAddress = message.address;
}

void Tf_msginfo::FormShow() {
  const ScreenArea screen = env_.Screen();
  const int outer_width = kClientWidth + screen.frame_width;
  const int outer_height = kClientHeight + screen.frame_height;
  window_->Set("", "Left", std::to_string(screen.screen_width - outer_width - 5));
  window_->Set("", "Top", std::to_string(screen.work_bottom - screen.work_top - outer_height - 1));
  window_->Set("", "AnimateWindow", "AW_BLEND 2000");
  window_->Show();
  window_->Set("WebBrowser", "Navigate", SafePageAddress(FUrl));
}

void Tf_msginfo::WebBrowserDocumentComplete(int ready_state) {
  window_->Set("", "AlphaBlend", "0");
  if (ready_state == kReadyStateComplete) {
    RecordShown(ListPaths(paths_), MsgRecord{FMsgId, FTitle, FAddress, FContent, FValidDate});
  }
}

void Tf_msginfo::FormClose() {
  window_->Set("WebBrowser", "Navigate", "");
  window_->Set("", "AnimateWindow", "AW_BLEND AW_HIDE 500");
  window_->Hide();
}

void Tf_msginfo::FormDestroy() { window_.reset(); }

void Tf_msginfo::OnEvent(const platform::ui::Event& event) {
  if (destroyed()) return;
  try {
    if (event.control.empty() && event.name == "Close") {
      on_close_request_(*this);  // may destroy this window; nothing of it is touched after
    } else if (event.control == "WebBrowser" && event.name == "DocumentComplete") {
      WebBrowserDocumentComplete(std::atoi(event.arg.c_str()));
    }
  } catch (const std::exception& error) {
    ShowErrorBox(env_.Ui(), error);
  }
}

MsgInfoPopups::MsgInfoPopups(Environment& env, const NotifierPaths& paths,
                             std::function<bool()> next_on_close)
    : env_(env), paths_(paths), next_on_close_(std::move(next_on_close)) {}

MsgInfoPopups::~MsgInfoPopups() = default;

void MsgInfoPopups::Open(const MsgRecord& message, const std::string& url) {
  Destroy();
  f_msginfo_ = std::make_unique<Tf_msginfo>(env_, paths_,
                                            [this](Tf_msginfo& popup) { OnCloseRequest(popup); });
  f_msginfo_->Prepare(message, url);
  f_msginfo_->FormShow();
}

void MsgInfoPopups::OpenFromLink(const std::string& link) {
  const std::string key = PageKey(link);
  const IniFile html_cfg(paths_.html_cfg_ini);
  MsgRecord message;
  message.title = ReadSectionValue(html_cfg, key, kHtmlMsgTitle);
  message.id = ReadSectionValue(html_cfg, key, kHtmlMsgId);
  message.content = ReadSectionValue(html_cfg, key, kHtmlMsgContent);
  message.valid_date = ReadSectionValue(html_cfg, key, kHtmlMsgValid);
  message.address = link;
  Open(message, link);
}

void MsgInfoPopups::ShowNextUnseen() {
  std::optional<MsgRecord> next;
  try {
    next = FindFirstUnseen(ListPaths(paths_));
  } catch (const std::exception&) {
    // While a download runs, what it brings may hold unseen messages: the mark stays, so the
    // cycle's end still shows them.
    if (!download_running_) IniFile(paths_.cfg_ini).WriteBool(kMsgSection, kRemnantKey, false);
    throw;
  }
  if (next) {
    Open(*next, next->address);
  } else {
    IniFile(paths_.cfg_ini).WriteBool(kMsgSection, kRemnantKey, false);
  }
}

void MsgInfoPopups::Destroy() {
  if (!f_msginfo_) return;
  f_msginfo_->FormDestroy();
  destroyed_.push_back(std::move(f_msginfo_));
  if (on_destroyed_) on_destroyed_();
}

void MsgInfoPopups::Reap() { destroyed_.clear(); }

void MsgInfoPopups::OnCloseRequest(Tf_msginfo& popup) {
  popup.FormClose();
  // The closing pop-up frees itself afterwards unless the next one has replaced it already.
  struct FreeClosing {
    MsgInfoPopups* self;
    Tf_msginfo* popup;
    ~FreeClosing() {
      if (self->f_msginfo_.get() == popup) self->Destroy();
    }
  } free_closing{this, &popup};
  if (next_on_close_()) ShowNextUnseen();
}

}  // namespace qv::notifier
