// qvhost pack-tender / unpack-tender: tender files through Packwell's zipTBFile and
// unzipTBFile.
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "tests/host_emulator/packwell_host.h"
#include "tools/qvhost/command.h"
#include "tools/qvhost/packwell_args.h"

namespace qv::tools {
namespace {

int RunPackTender(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {"--header"}, {});
  if (o.positional.size() != 2) throw UsageError("expected FOLDER and OUTPUT");
  if (!o.Has("--header")) throw UsageError("--header is needed");
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  std::fprintf(stderr, "packing %s\n", o.positional[0].c_str());
  // --header is the single option taken; its text, the folder and the output path are converted to
  // ANSI, and Report's return becomes the exit code.
  return Report("zipTBFile", host.ZipTBFile(Ansi(o.Value("--header")), Ansi(o.positional[0]),
                                            Ansi(o.positional[1])));
}

int RunUnpackTender(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {"--header-length"}, {});
  if (o.positional.size() != 2) throw UsageError("expected TENDER and TARGET");
  // Only the header argument's length counts; none means 64.
  std::optional<std::string> header;
  if (o.Has("--header-length")) {
    const int32_t length = ParseInt("--header-length", o.Value("--header-length"));
    // Zero and negative lengths are refused before the cast to size_t, where a negative value
    // would become a huge length.
    if (length < 1) throw UsageError("--header-length must be at least 1");
    // The header's content does not matter, only its length: e.g. --header-length 3 passes "HHH",
    // while leaving the option out passes no header.
    header = std::string(static_cast<size_t>(length), 'H');
  }
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  std::fprintf(stderr, "unpacking %s\n", o.positional[0].c_str());
  const int32_t result = host.UnzipTBFile(Ansi(o.positional[0]), Ansi(o.positional[1]), header);
  // Results 2, 3 and 4 get an explanation on stderr; any other result prints nothing here and is
  // still returned by Report.
  switch (result) {
    case 2: std::fprintf(stderr, "%s is not a tender file\n", o.positional[0].c_str()); break;
    case 3: std::fprintf(stderr, "target folder %s does not exist\n", o.positional[1].c_str());
      break;
    case 4: std::fprintf(stderr, "nothing follows the header\n"); break;
    default: break;
  }
  return Report("unzipTBFile", result);
}

}  // namespace

Command PackTenderCommand() {
  return {"pack-tender", "--header TEXT FOLDER OUTPUT",
          "pack the files directly in FOLDER into the tender file OUTPUT behind the header TEXT "
          "(zipTBFile); exit code is the result",
          RunPackTender};
}

Command UnpackTenderCommand() {
  return {"unpack-tender", "[--header-length N] TENDER TARGET",
          "check the header (N bytes, 64 by default, at most 100) of the tender file TENDER and "
          "unpack it into the existing folder TARGET (unzipTBFile); exit code is the result "
          "(2: not a tender file, 3: no target folder, 4: nothing after the header)",
          RunUnpackTender};
}

}  // namespace qv::tools
