// qvhost: a command-line host that loads the deliverables the way the estimating program
// does and calls their exports.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/qvhost/command.h"

namespace {

// The list is rebuilt on each call; its order is both the order of the help text and the order of
// the name lookup, so the first command with a matching name runs.
std::vector<qv::tools::Command> Commands() {
  return {
      qv::tools::CodesCommand(),
      qv::tools::GridFileCommand(),
      qv::tools::ConvertCommand(),
      qv::tools::InspectCommand(),
      qv::tools::PackProjectCommand(),
      qv::tools::UnpackProjectCommand(),
      qv::tools::ExportCommand(),
      qv::tools::MakeTqkCommand(),
      qv::tools::PackTenderCommand(),
      qv::tools::UnpackTenderCommand(),
      qv::tools::PackPlainCommand(),
      qv::tools::UnpackPlainCommand(),
      qv::tools::ZipCommand(),
      qv::tools::UnzipCommand(),
      qv::tools::ListCommand(),
      qv::tools::AsHostCommand(),
  };
}

void PrintHelp() {
  std::printf(
      "usage: qvhost COMMAND [ARGS...]\n\n"
      "Loads the companion libraries from the folder of this program and calls them as the\n"
      "estimating program does.\n\ncommands:\n");
  for (const auto& c : Commands()) {
    std::printf("  %s %s\n      %s\n", c.name, c.synopsis, c.summary);
  }
  std::printf("  help\n      this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Running with no command prints the help and exits 2, as for a usage error; asking for help
  // explicitly exits 0.
  if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help" ||
      std::string(argv[1]) == "-h") {
    PrintHelp();
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  for (const auto& c : Commands()) {
    if (name != c.name) continue;
    // A --help or -h anywhere before "--" prints only that command's usage, so `qvhost convert a b
    // --help` runs nothing.
    for (int i = 2; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--") break;  // what follows belongs to a wrapped command
      if (a == "--help" || a == "-h") {
        std::printf("usage: qvhost %s %s\n\n%s\n", c.name, c.synopsis, c.summary);
        return 0;
      }
    }
    // UsageError is caught first and gets exit code 2 with the synopsis; any other std::exception
    // gives 1 with just its message.
    try {
      return c.run(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const qv::tools::UsageError& e) {
      std::fprintf(stderr, "qvhost %s: %s (usage: qvhost %s %s)\n", c.name, e.what(), c.name,
                   c.synopsis);
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qvhost %s: %s\n", c.name, e.what());
      return 1;
    }
  }
  // Reached only when no command in the list has this name.
  std::fprintf(stderr, "qvhost: unknown command '%s' (see qvhost --help)\n", name.c_str());
  return 2;
}
