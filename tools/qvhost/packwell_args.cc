/*
 * Helpers shared by the Packwell subcommands. ParseArgs splits an argument list into valued
 * options, switches and positionals, which Has and Value then look up. Ansi and AnsiList convert
 * UTF-8 command-line text to the library's code page, and FilesBelow lists every file a recursive
 * search under a folder finds. DrawProgress and EndTerminalProgress share g_bar_drawn, so the
 * bar's line is closed only when a bar was actually drawn. Report turns a library result into the
 * exit code.
 */
#include "tools/qvhost/packwell_args.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "packwell/file_search.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "tools/qvhost/command.h"

namespace qv::tools {
namespace {

// Set by each drawing, cleared by EndTerminalProgress; it decides whether a closing newline is
// needed.
bool g_bar_drawn = false;

void DrawProgress(double percent) {
  if (!::isatty(STDERR_FILENO)) return;
  // Clamped to 0–100 and truncated: 57.9 gives 57, and 57 * 30 / 100 = 17 '#' out of 30.
  const int p = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
  // The leading '\r' redraws the bar in place on the same line.
  std::fprintf(stderr, "\r[%-30s] %3d%%", std::string(static_cast<size_t>(p * 30 / 100), '#').c_str(),
               p);
  std::fflush(stderr);
  g_bar_drawn = true;
}

}  // namespace

// True for a valued option and for a switch alike.
bool Args::Has(const std::string& option) const {
  return values.count(option) != 0 ||
         std::find(switches.begin(), switches.end(), option) != switches.end();
}

std::string Args::Value(const std::string& option) const {
  auto it = values.find(option);
  return it == values.end() ? std::string() : it->second;
}

Args ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
               const std::vector<std::string>& switches) {
  Args out;
  auto listed = [](const std::vector<std::string>& list, const std::string& a) {
    return std::find(list.begin(), list.end(), a) != list.end();
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Valued options are matched before switches, so a name in both lists takes a value. When a
    // valued option is repeated, the last value wins; a repeated switch is recorded each time.
    if (listed(valued, a)) {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      out.values[a] = args[++i];
    } else if (listed(switches, a)) {
      out.switches.push_back(a);
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      out.positional.push_back(a);
    }
  }
  return out;
}

std::string Ansi(const std::string& utf8) { return platform::Utf8ToAnsi(utf8); }

std::vector<std::string> AnsiList(const std::string& utf8_commas) {
  std::vector<std::string> items;
  size_t start = 0;
  // Each comma ends one item: "a,,b" gives "a", "", "b", and an empty text gives one empty item.
  for (size_t comma; (comma = utf8_commas.find(',', start)) != std::string::npos;
       start = comma + 1) {
    items.push_back(Ansi(utf8_commas.substr(start, comma - start)));
  }
  items.push_back(Ansi(utf8_commas.substr(start)));
  return items;
}

int32_t ParseInt(const std::string& option, const std::string& text) {
  try {
    size_t used = 0;
    // stoi allows leading spaces and a sign; the used check rejects trailing text such as "12x",
    // and out-of-range values throw and are caught, so both end in the UsageError.
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(option + " takes a number");
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> out;
  const std::string pattern = platform::WithTrailingSeparator(folder) + "*.*";
  // The search is recursive (true) over the "*.*" pattern in the folder.
  for (const packwell::FoundFile& f : packwell::FindPackFiles({pattern}, true, "")) {
    out.push_back(f.path);
  }
  return out;
}

ProgressRoutine TerminalProgress() { return &DrawProgress; }

void EndTerminalProgress() {
  // Ends the bar's line so later stderr messages start on a fresh line.
  if (g_bar_drawn) std::fputc('\n', stderr);
  g_bar_drawn = false;
}

int Report(const char* what, int32_t result) {
  if (result != 0) std::fprintf(stderr, "%s returned %d\n", what, result);
  return result;
}

}  // namespace qv::tools
