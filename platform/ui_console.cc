// The console UI backend: message boxes on stderr, questions answered on a terminal (default
// answers without one), and progress drawn as a bar on stderr when it is a terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/code_page.h"
#include "platform/ui.h"
#include "platform/ui_backends.h"
#include "platform/ui_console_file_dialog.h"

namespace qv::platform::ui {
namespace {

// Incremented before each use, so the first window gets id 1 and no two windows of the process
// share one.
int32_t g_last_id = 0;
// Set by SetConsoleFixedReply. AskQuestion returns it whole. ShowMessage uses only its answer, and
// only when that answer is among two or more offered choices.
std::optional<QuestionReply> g_fixed_reply;  // answers instead of asking

struct Choice {
  char key;
  Answer answer;
  const char* label;
};

// Each key is lowercase because ShowMessage lowers the typed character before matching it. The
// order here is the order of the prompt. An unlisted value gives no choices, and ShowMessage then
// returns the default answer as for a one-button box.
std::vector<Choice> ChoicesFor(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk: return {{'o', Answer::kOk, "OK"}};
    case Buttons::kOkCancel: return {{'o', Answer::kOk, "OK"}, {'c', Answer::kCancel, "Cancel"}};
    case Buttons::kYesNo: return {{'y', Answer::kYes, "Yes"}, {'n', Answer::kNo, "No"}};
    case Buttons::kYesNoCancel:
      return {{'y', Answer::kYes, "Yes"}, {'n', Answer::kNo, "No"}, {'c', Answer::kCancel, "Cancel"}};
    case Buttons::kRetryCancel:
      return {{'r', Answer::kRetry, "Retry"}, {'c', Answer::kCancel, "Cancel"}};
    case Buttons::kAbortRetryIgnore:
      return {{'a', Answer::kAbort, "Abort"}, {'r', Answer::kRetry, "Retry"},
              {'i', Answer::kIgnore, "Ignore"}};
  }
  return {};
}

class ConsoleWindow : public Window {
 public:
  explicit ConsoleWindow(std::string form_class)
      : id_(++g_last_id), form_class_(std::move(form_class)) {}
  // Ends an open bar line so that later stderr output starts on a fresh line.
  ~ConsoleWindow() override { EndBar(); }
  int32_t id() const override { return id_; }

  void Set(std::string_view control, std::string_view property,
           std::string_view value) override {
    if (property == "Progress") {
      // Text that is not a number reads as 0. A negative value stops drawing until a later value
      // of 0 or more arrives.
      percent_ = std::atoi(std::string(value).c_str());
      Draw();
    } else if (property == "Caption" && control.empty()) {
      caption_ = AnsiToUtf8Lossy(value);
      Draw();
    }
  }
  void Show() override {
    shown_ = true;
    Draw();
  }
  void Hide() override {
    // Closes the bar's line before hiding. Later Set calls draw nothing until Show.
    EndBar();
    shown_ = false;
  }
  void SetEventHandler(EventHandler) override {}

 private:
  void Draw() {
    if (!shown_ || percent_ < 0 || !::isatty(STDERR_FILENO)) return;
    // Clamped so the bar stays 30 cells wide. For example, 45% fills 45*30/100 = 13 cells (integer
    // division) and leaves 17 blank; 150% draws as 100%.
    const int p = percent_ > 100 ? 100 : percent_;
    const int filled = p * 30 / 100;
    // The leading carriage return redraws over the same terminal line on each update.
    std::fprintf(stderr, "\r[%s%s] %3d%% %s", std::string(filled, '#').c_str(),
                 std::string(30 - filled, ' ').c_str(), p, caption_.c_str());
    std::fflush(stderr);
    // Records that a line is open, so EndBar prints its newline once.
    drawn_ = true;
  }
  void EndBar() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

  int32_t id_;
  std::string form_class_;
  std::string caption_;
  int percent_ = -1;
  bool shown_ = false;
  bool drawn_ = false;
};

class ConsoleUi : public Service {
 public:
  std::string_view name() const override { return "console"; }

  Answer ShowMessage(const MessageBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", AnsiToUtf8Lossy(request.caption).c_str(),
                 AnsiToUtf8Lossy(request.text).c_str());
    const std::vector<Choice> choices = ChoicesFor(request.buttons);
    // With a fixed reply whose answer this box does not offer, the user is still asked, or the
    // default is taken.
    if (choices.size() >= 2 && g_fixed_reply) {
      for (const Choice& c : choices) {
        if (c.answer == g_fixed_reply->answer) return c.answer;
      }
    }
    if (choices.size() < 2 || !::isatty(STDIN_FILENO)) return request.default_answer;
    for (;;) {
      std::string prompt;
      // For kYesNo this builds "Yes (y)/No (n)".
      for (const Choice& c : choices) prompt += std::string(prompt.empty() ? "" : "/") + c.label + " (" + c.key + ")";
      std::fprintf(stderr, "%s? ", prompt.c_str());
      std::string line;
      // End of input gives the default answer rather than asking forever.
      if (!std::getline(std::cin, line)) return request.default_answer;
      if (line.empty()) continue;
      // Only the first character counts, case-insensitively. An unknown key or an empty line asks
      // again.
      const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
      for (const Choice& c : choices) {
        if (c.key == key) return c.answer;
      }
    }
  }

  // On a terminal: "[y]es, [n]o, [A]ll, [N]one, [c]ancel", where All and None are Yes and No
  // with the check box ticked. Without a terminal the default answer, box clear.
  QuestionReply AskQuestion(const QuestionRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", AnsiToUtf8Lossy(request.caption).c_str(),
                 AnsiToUtf8Lossy(request.text).c_str());
    // Checked before the terminal, so a fixed reply applies even when stdin is not a terminal.
    if (g_fixed_reply) return *g_fixed_reply;
    if (!::isatty(STDIN_FILENO)) return QuestionReply{request.default_answer, false};
    const bool box = !request.check_box_control.empty();
    for (;;) {
      std::fprintf(stderr, "%s", box ? "[y]es, [n]o, [A]ll, [N]one, [c]ancel: "
                                     : "[y]es, [n]o, [c]ancel: ");
      std::string line;
      if (!std::getline(std::cin, line)) return QuestionReply{request.default_answer, false};
      if (line.empty()) continue;
      // Case matters only for n and N: 'n' is No, 'N' is None. Without a check box, "N" still
      // answers No with the box clear, while "A" or "a" asks again.
      switch (line[0]) {
        case 'y': case 'Y': return QuestionReply{Answer::kYes, false};
        case 'n': return QuestionReply{Answer::kNo, false};
        case 'c': case 'C': return QuestionReply{Answer::kCancel, false};
        case 'A': case 'a':
          if (box) return QuestionReply{Answer::kYes, true};
          break;
        case 'N':
          return QuestionReply{Answer::kNo, box};
        default: break;
      }
    }
  }

  std::unique_ptr<Window> NewWindow(std::string_view form_class) override {
    return std::make_unique<ConsoleWindow>(std::string(form_class));
  }

  void ProcessMessages() override {}

  // There is no event queue, so the whole timeout is always slept.
  void WaitMessages(std::chrono::milliseconds timeout) override {
    std::this_thread::sleep_for(timeout);
  }

  std::optional<std::string> ChooseFileToOpen(const OpenFileRequest& request) override {
    return AskFileOnTerminal(request);
  }
};

}  // namespace

void SetConsoleFixedReply(QuestionReply reply) { g_fixed_reply = reply; }

std::unique_ptr<Service> MakeConsoleUi() { return std::make_unique<ConsoleUi>(); }

}  // namespace qv::platform::ui
