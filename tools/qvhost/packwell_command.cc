// qvhost pack-project / unpack-project: header-prefixed project files through Packwell's
// zipqvgcFile and unzipqvgcFile, as the estimating program calls them.
#include <cstdio>
#include <string>

#include "platform/code_page.h"
#include "platform/files.h"
#include "tests/host_emulator/packwell_host.h"
#include "tools/qvhost/command.h"
#include "tools/qvhost/packwell_args.h"

namespace qv::tools {
namespace {

// The same owner window value is passed to both exports of this file.
constexpr host::OwnerWindow kHostWindow = 1;

// Without --header or --header-file the header is empty, since Value returns "" for an option that
// was not given. A header file is used as read, with no conversion; --header text is converted to
// ANSI.
int RunPackProject(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {"--header", "--header-file", "--message"}, {"--hidden"});
  if (o.positional.size() != 2) throw UsageError("expected FOLDER and OUTPUT");
  if (o.Has("--header") && o.Has("--header-file")) {
    throw UsageError("give --header or --header-file, not both");
  }
  const std::string header = o.Has("--header-file")
                                 ? platform::ReadWholeFile(Ansi(o.Value("--header-file")))
                                 : Ansi(o.Value("--header"));
  const std::string folder = Ansi(o.positional[0]);
  if (!platform::DirectoryExists(folder)) throw UsageError("no folder " + o.positional[0]);
  // The expected file list is taken from the folder before the library is loaded and is passed
  // along with the pack call.
  const std::vector<std::string> expected = FilesBelow(folder);
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  // The progress window is shown unless --hidden; the exit code is the export's result, printed to
  // stderr when it is not 0.
  return Report("zipqvgcFile",
                host.ZipqvgcFile(kHostWindow, header, Ansi(o.positional[1]), folder,
                                 Ansi(o.Value("--message")), expected, !o.Has("--hidden"),
                                 true));
}

// --header-length must be given and be a whole number; --entries is optional and gives an empty
// list when absent.
int RunUnpackProject(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {"--header-length", "--entries", "--message"},
                           {"--hidden", "--flat"});
  if (o.positional.size() != 2) throw UsageError("expected PROJECT and TARGET");
  if (!o.Has("--header-length")) throw UsageError("--header-length is needed");
  const int32_t length = ParseInt("--header-length", o.Value("--header-length"));
  host::Texts entries;
  if (o.Has("--entries")) entries = AnsiList(o.Value("--entries"));
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  // --flat is inverted into the last argument, which decides whether stored folders are kept.
  const int32_t result =
      host.UnzipqvgcFile(kHostWindow, Ansi(o.positional[0]), Ansi(o.positional[1]),
                         Ansi(o.Value("--message")), length, !o.Has("--hidden"), entries, true,
                         !o.Has("--flat"));
  // Result 2 gets an extra explanation before Report's generic line; the exit code stays 2.
  if (result == 2) std::fprintf(stderr, "target folder %s does not exist\n", o.positional[1].c_str());
  return Report("unzipqvgcFile", result);
}

}  // namespace

Command PackProjectCommand() {
  return {"pack-project",
          "[--header TEXT | --header-file FILE] [--message TEXT] [--hidden] FOLDER OUTPUT",
          "pack every file below FOLDER into the project file OUTPUT behind the header "
          "(zipqvgcFile); shows the progress bar unless --hidden; exit code is the result",
          RunPackProject};
}

Command UnpackProjectCommand() {
  return {"unpack-project",
          "--header-length N [--entries A,B,...] [--flat] [--message TEXT] [--hidden] PROJECT "
          "TARGET",
          "unpack the project file PROJECT, whose header is N bytes long, into the existing "
          "folder TARGET (unzipqvgcFile); --flat drops the stored folders; exit code is the "
          "result (2: no target folder)",
          RunUnpackProject};
}

}  // namespace qv::tools
