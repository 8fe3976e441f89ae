/*
 * Builds the overwrite question form from the tdlg_layout tables, registers it in a file-scope
 * pointer as the current dialog, and turns each question into a UI-service request. Ask writes the
 * path into the label text, clears the check box, and lets the service run the form. It then maps
 * Yes, No and anything else onto overwrite, skip and cancel.
 */
#include "packwell/file_ext_dlg.h"

#include "packwell/form_look.h"
#include "packwell/tdlg_layout.h"
#include "platform/code_page.h"

namespace qv::packwell {
namespace {

using platform::Ansi;

TDlg* g_current_dialog = nullptr;

}  // namespace

TDlg* CurrentDialog() { return g_current_dialog; }

TDlg::TDlg(platform::ui::Service& ui, uint32_t owner)
    : ui_(ui), window_(ui.NewWindow(tdlg_layout::kFormClass)) {
  namespace l = tdlg_layout;
  platform::ui::Window& w = *window_;
  ApplyFormLook(w, owner, l::kLook);
  w.Set("", "BorderStyle", "bsDialog");
  w.Set("", "Position", "poScreenCenter");
  for (const l::Control& c : l::kControls) {
    PlaceControl(w, c.name, c.rect);
    if (!c.caption.empty()) w.Set(c.name, "Caption", Ansi(c.caption));
    if (c.modal_result != 0) w.Set(c.name, "ModalResult", std::to_string(c.modal_result));
  }
  w.Set("Bevel1", "Shape", l::kBevelShape);
  w.Set("Bevel1", "Style", l::kBevelStyle);
  w.Set(l::kQuestionLabel, "Color", std::to_string(l::kQuestionColour));
  w.Set(l::kQuestionLabel, "Transparent", "1");
  w.Set(l::kQuestionLabel, "AutoSize", "0");
  w.Set(l::kDefaultButton, "Default", "1");
  question_ = Ansi(l::kControls[1].caption);
  w.SetEventHandler([this](const platform::ui::Event& e) {
    if (e.control == tdlg_layout::kQuestionLabel && e.name == "MouseMove") Label2MouseMove();
    if (e.control.empty() && e.name == "Activate") FormActivate();
  });
  // A newer dialog replaces an older one as current; the destructor clears the pointer only while
  // it still points here, so destroying the older dialog leaves the newer one current.
  g_current_dialog = this;
}

TDlg::~TDlg() {
  // Removed first, so no event can reach the lambda that captured this once the object is being
  // destroyed.
  window_->SetEventHandler(nullptr);
  if (g_current_dialog == this) g_current_dialog = nullptr;
}

void TDlg::FormActivate() { window_->Set(tdlg_layout::kCheckBox, "Checked", "0"); }

void TDlg::Label2MouseMove() { window_->Set(tdlg_layout::kQuestionLabel, "Hint", question_); }

TDlg::Reply TDlg::Ask(const std::string& path) {
  question_ = Ansi("文件") + path + "\r\n" + Ansi("已经存在．是否要覆盖？");
  window_->Set(tdlg_layout::kQuestionLabel, "Caption", question_);
  // Each question starts with the box clear, so a tick left from an earlier file does not carry
  // over.
  FormActivate();
  platform::ui::QuestionRequest request;
  request.form = window_.get();
  request.caption = Ansi(tdlg_layout::kLook.caption);
  request.text = question_;
  request.check_box_control = std::string(tdlg_layout::kCheckBox);
  request.check_box_text = Ansi(tdlg_layout::kControls[2].caption);
  request.default_answer = platform::ui::Answer::kNo;  // nobody to ask: keep the user's file
  const platform::ui::QuestionReply reply = ui_.AskQuestion(request);
  // Only Yes and No pass the box's state on; any other answer becomes Cancel with remember false.
  switch (reply.answer) {
    case platform::ui::Answer::kYes: return Reply{ExistingFile::kOverwrite, reply.checked};
    case platform::ui::Answer::kNo: return Reply{ExistingFile::kSkip, reply.checked};
    default: return Reply{ExistingFile::kCancel, false};  // Cancel and the close box
  }
}

}  // namespace qv::packwell
