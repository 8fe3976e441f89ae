// qvhost pack-plain / unpack-plain: plain project files through Packwell's ZipQvGcFile_2014
// and UnzipQvgcFile_2014.
#include <cstdio>
#include <string>

#include "packwell/plain_project_files.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "tests/host_emulator/packwell_host.h"
#include "tools/qvhost/command.h"
#include "tools/qvhost/packwell_args.h"

namespace qv::tools {
namespace {

// This command takes no valued options, only the two switches.
int RunPackPlain(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {}, {"--log", "--no-subfolders"});
  if (o.positional.size() != 2) throw UsageError("expected FOLDER and OUTPUT");
  const std::string folder = Ansi(o.positional[0]);
  if (!platform::DirectoryExists(folder)) throw UsageError("no folder " + o.positional[0]);
  const std::vector<std::string> expected = FilesBelow(folder);
  // An existing log is kept and appended to; only a missing one is created, empty, at
  // WorkFolderOf(folder) + "SaveLog.Txt".
  if (o.Has("--log")) {
    // The library only appends to a log that exists; making it is the host's part.
    const std::string log = packwell::WorkFolderOf(folder) + "SaveLog.Txt";
    if (!platform::FileExists(log)) platform::WriteWholeFile(log, "");
    std::fprintf(stderr, "log: %s\n", platform::AnsiToUtf8Lossy(log).c_str());
  }
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  // Progress is drawn as a terminal bar, and EndTerminalProgress closes its line right after the
  // call so that the messages below start on a new line.
  const int32_t result =
      host.ZipQvGcFile2014(Ansi(o.positional[1]), folder, expected, TerminalProgress(),
                           o.Has("--log"), !o.Has("--no-subfolders"));
  EndTerminalProgress();
  // A negative result names a missing file by its position in expected: -1 is expected[0] and -3
  // is expected[2]. In that case the command exits 3 instead of returning the result.
  if (result < 0) {
    std::fprintf(stderr, "%s is not in the archive\n",
                 platform::AnsiToUtf8Lossy(expected[static_cast<size_t>(-result - 1)]).c_str());
    return 3;
  }
  return Report("ZipQvGcFile_2014", result);
}

// --entries takes a comma-separated list, empty when absent; --flat and --no-subfolders are
// inverted into the export's flags.
int RunUnpackPlain(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {"--entries"}, {"--log", "--flat", "--no-subfolders"});
  if (o.positional.size() != 2) throw UsageError("expected PROJECT and TARGET");
  std::vector<std::string> entries;
  if (o.Has("--entries")) entries = AnsiList(o.Value("--entries"));
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  const int32_t result = host.UnzipQvgcFile2014(
      Ansi(o.positional[0]), Ansi(o.positional[1]), entries, TerminalProgress(), o.Has("--log"),
      !o.Has("--no-subfolders"), !o.Has("--flat"));
  EndTerminalProgress();
  // Result 2 is explained as a missing target folder before Report prints its line; the exit code
  // stays 2.
  if (result == 2) std::fprintf(stderr, "target folder %s does not exist\n", o.positional[1].c_str());
  return Report("UnzipQvgcFile_2014", result);
}

}  // namespace

Command PackPlainCommand() {
  return {"pack-plain", "[--log] [--no-subfolders] FOLDER OUTPUT",
          "pack every file below FOLDER into the plain project file OUTPUT and check it "
          "(ZipQvGcFile_2014); --log makes SaveLog.Txt in the work folder if missing and logs "
          "the save there; exit code is the result (3: a file is missing from the archive)",
          RunPackPlain};
}

Command UnpackPlainCommand() {
  return {"unpack-plain", "[--entries A,B,...] [--flat] [--no-subfolders] [--log] PROJECT TARGET",
          "unpack the plain project file PROJECT into the existing folder TARGET "
          "(UnzipQvgcFile_2014); --flat drops the stored folders; exit code is the result "
          "(2: no target folder)",
          RunUnpackPlain};
}

}  // namespace qv::tools
