// What the Packwell subcommands of qvhost share: options, text conversion, the files below a
// folder, the progress bar of the calls that report progress through a callback, and the
// result turned into an exit code with a word on stderr.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::tools {

// The arguments of a subcommand: options with a value (`valued`), switches, and the rest.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::vector<std::string> switches;
  bool Has(const std::string& option) const;
  std::string Value(const std::string& option) const;  // "" when not given
};
// Throws UsageError for an option that is not in `valued` or `switches`.
Args ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
               const std::vector<std::string>& switches);

// Command-line texts are UTF-8; the library takes ANSI.
std::string Ansi(const std::string& utf8);
// A comma-separated list as ANSI texts.
std::vector<std::string> AnsiList(const std::string& utf8_commas);
int32_t ParseInt(const std::string& option, const std::string& text);

// Every file below the folder that a folder pack takes: the files that must be packed.
std::vector<std::string> FilesBelow(const std::string& folder);

// A progress routine that draws a bar on stderr when it is a terminal, and ends its line.
using ProgressRoutine = void (*)(double percent);
ProgressRoutine TerminalProgress();
void EndTerminalProgress();

// Prints "WHAT returned N" for a failure and returns the result as the exit code.
int Report(const char* what, int32_t result);

}  // namespace qv::tools
