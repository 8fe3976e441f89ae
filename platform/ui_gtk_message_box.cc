// Message boxes drawn with GTK: the text, the icon and the buttons of the request, in the
// system's own Chinese labels, modal to the owner window when it is one of ours.
#include <gtk/gtk.h>

#include <vector>

#include "platform/ui_gtk.h"

namespace qv::platform::ui::gtk {
namespace {

// A button's label, with `_` marking its mnemonic, and the answer it gives; cast to int, the
// answer is also the button's GTK response id.
struct ButtonSpec {
  const char* label;
  Answer answer;
};

// Buttons in the order they are shown; the first one becomes the default response in
// RunMessageBox.
std::vector<ButtonSpec> ButtonsOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk: return {{"确定", Answer::kOk}};
    case Buttons::kOkCancel: return {{"确定", Answer::kOk}, {"取消", Answer::kCancel}};
    case Buttons::kYesNo: return {{"是(_Y)", Answer::kYes}, {"否(_N)", Answer::kNo}};
    case Buttons::kYesNoCancel:
      return {{"是(_Y)", Answer::kYes}, {"否(_N)", Answer::kNo}, {"取消", Answer::kCancel}};
    case Buttons::kRetryCancel: return {{"重试(_R)", Answer::kRetry}, {"取消", Answer::kCancel}};
    case Buttons::kAbortRetryIgnore:
      return {{"中止(_A)", Answer::kAbort}, {"重试(_R)", Answer::kRetry}, {"忽略(_I)", Answer::kIgnore}};
  }
  // Reached only by a value outside the listed cases: such a box gets a single OK button.
  return {{"确定", Answer::kOk}};
}

// kNone, like any unlisted value, maps to GTK_MESSAGE_OTHER, which shows no icon.
GtkMessageType TypeOf(Icon icon) {
  switch (icon) {
    case Icon::kInformation: return GTK_MESSAGE_INFO;
    case Icon::kWarning: return GTK_MESSAGE_WARNING;
    case Icon::kError: return GTK_MESSAGE_ERROR;
    case Icon::kQuestion: return GTK_MESSAGE_QUESTION;
    case Icon::kNone: break;
  }
  return GTK_MESSAGE_OTHER;
}

}  // namespace

Answer RunMessageBox(const MessageBoxRequest& request) {
  GtkWindow* owner = ToplevelOf(request.owner);
  // "%s" keeps the text from being read as a format string.
  GtkWidget* dialog = gtk_message_dialog_new(owner, owner != nullptr ? GTK_DIALOG_MODAL : GtkDialogFlags{},
                                             TypeOf(request.icon), GTK_BUTTONS_NONE, "%s",
                                             Screen(request.text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Screen(request.caption).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), owner != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT
                                                                : GTK_WIN_POS_CENTER);
  const std::vector<ButtonSpec> buttons = ButtonsOf(request.buttons);
  for (const ButtonSpec& b : buttons) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, static_cast<int>(b.answer));
  }
  // Return then picks the first button, e.g. Yes for kYesNoCancel.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(buttons.front().answer));
  // Blocks in the dialog's own loop until a response arrives; the int is kept, so the dialog can
  // be destroyed before mapping it.
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // A response that matches no button's answer, such as one from closing the window, falls
  // through.
  for (const ButtonSpec& b : buttons) {
    if (response == static_cast<int>(b.answer)) return b.answer;
  }
  // Closed without a button: Cancel where the box has one, else its default answer.
  for (const ButtonSpec& b : buttons) {
    if (b.answer == Answer::kCancel) return Answer::kCancel;
  }
  // kYesNo closed this way gives request.default_answer; kOk gives kOk.
  return buttons.size() == 1 ? buttons.front().answer : request.default_answer;
}

}  // namespace qv::platform::ui::gtk
