// The console open-file dialog.
#include "platform/ui_console_file_dialog.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "platform/files.h"

namespace qv::platform::ui {
namespace {

// "TQK Files (*.tqk)|*.tqk|All Files (*.*)|*.*||" as "TQK Files (*.tqk), All Files (*.*)".
std::string FilterLabels(std::string_view filter) {
  // Keeps the even fields (labels) and skips the pattern fields. For example, "A|*.a|B|*.b||"
  // gives "A, B". An empty field or the end of the text stops the scan.
  std::string labels;
  size_t start = 0;
  for (int field = 0; start < filter.size(); ++field) {
    size_t bar = FindChar(filter, '|', start);
    if (bar == std::string_view::npos) bar = filter.size();
    if (bar == start) break;  // "||" ends the list
    if (field % 2 == 0) {
      if (!labels.empty()) labels += ", ";
      labels += filter.substr(start, bar - start);
    }
    start = bar + 1;
  }
  return labels;
}

}  // namespace

std::optional<std::string> AskFileOnTerminal(const OpenFileRequest& request) {
  const std::string title = AnsiToUtf8Lossy(request.title);
  // Checked before prompting, so without a terminal nothing waits on stdin.
  if (!::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "%s: no terminal to ask for a file on; cancelled\n", title.c_str());
    return std::nullopt;
  }
  for (;;) {
    std::fprintf(stderr, "%s [%s]\nfile (empty to cancel): ", title.c_str(),
                 AnsiToUtf8Lossy(FilterLabels(request.filter)).c_str());
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) return std::nullopt;
    std::string ansi;
    try {
      // Throws when a character has no place in the system code page. The user is then asked again
      // instead of the dialog being cancelled.
      ansi = AnsiPath(line);
    } catch (const CodePageError&) {
      std::fprintf(stderr, "the path has characters the system code page cannot hold\n");
      continue;
    }
    // Joined after conversion, so both the existence check and the result are ANSI paths.
    if (!IsAbsolutePath(ansi)) ansi = JoinPath(CurrentFolder(), ansi);
    if (request.must_exist && !FileExists(ansi)) {
      std::fprintf(stderr, "no such file: %s\n", line.c_str());
      continue;
    }
    // When must_exist is false, a name that does not exist yet is returned as typed.
    return ansi;
  }
}

}  // namespace qv::platform::ui
