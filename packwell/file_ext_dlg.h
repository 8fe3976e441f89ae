// TDlg, the question an unpack run asks before it writes over an existing file: the file's
// path, Yes / No / Cancel, and the box "不再提示" that keeps the answer for the rest of the run.
// The form holds the logic; the UI service draws it and reports how it was closed. One dialog
// exists per unpack run, as the current dialog of the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "packwell/zip_unpack.h"
#include "platform/ui.h"

namespace qv::packwell {

class TDlg {
 public:
  // Creates the dialog hidden, owned by `owner` (0: none), and makes it the current dialog.
  TDlg(platform::ui::Service& ui, uint32_t owner);
  // Destroys the dialog; the current dialog becomes none.
  ~TDlg();
  TDlg(const TDlg&) = delete;
  TDlg& operator=(const TDlg&) = delete;

  struct Reply {
    ExistingFile answer;  // the close box answers kCancel
    bool remember;        // "不再提示" was ticked
  };
  // Asks whether the existing file at `path` (ANSI) is to be overwritten.
  Reply Ask(const std::string& path);

  // Events.
  void FormActivate();     // every question starts with the box clear
  void Label2MouseMove();  // the whole question as the label's tooltip

  int32_t window_id() const { return window_->id(); }

 private:
  platform::ui::Service& ui_;
  std::unique_ptr<platform::ui::Window> window_;
  std::string question_;
};

// The dialog of the running unpack run, or null.
TDlg* CurrentDialog();

}  // namespace qv::packwell
