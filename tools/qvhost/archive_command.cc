// qvhost zip / unzip / list: plain archives through Packwell's qvsZipFile, qvsZipFileList,
// qvsExtZipFilesShow and qvsUnzipFile, as the estimating program packs and unpacks its own.
#include <cstdio>
#include <string>

#include "packwell/zip_unpack.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/qv_platform.h"
#include "platform/ui.h"
#include "tests/host_emulator/packwell_host.h"
#include "tools/qvhost/command.h"
#include "tools/qvhost/packwell_args.h"

namespace qv::tools {
namespace {

// The owner window handed to each Packwell call below.
constexpr host::OwnerWindow kHostWindow = 1;
// The console answers as the plain integers that the C entry point qv_ui_console_answer takes.
constexpr int32_t kYes = static_cast<int32_t>(platform::ui::Answer::kYes);
constexpr int32_t kNo = static_cast<int32_t>(platform::ui::Answer::kNo);

// Chooses the route by the arguments: exactly ARCHIVE and one existing folder goes to qvsZipFile;
// anything else goes to qvsZipFileList with every argument after ARCHIVE as a file. For example,
// "zip a.zip src" with src a folder packs the folder, while "zip a.zip src x.txt" hands both src
// and x.txt over as files.
int RunZip(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {}, {"-o", "--keep", "--no-subfolders", "--hidden"});
  if (o.positional.size() < 2) throw UsageError("expected ARCHIVE and a FOLDER or FILEs");
  // -o answers the question about replacing the archive, while --keep adds to it, so the two
  // cannot both hold.
  if (o.Has("-o") && o.Has("--keep")) throw UsageError("give -o or --keep, not both");
  // -o answers the question about an existing archive with Yes; without a terminal it is No.
  if (o.Has("-o")) qv_ui_console_answer(kYes, 0);
  const std::string archive = Ansi(o.positional[0]);
  // The progress window is shown unless --hidden is given; both routes get this flag.
  const bool show = !o.Has("--hidden");
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  const std::string first = Ansi(o.positional[1]);
  // The folder test uses the converted path, the same one the host call receives.
  if (o.positional.size() == 2 && platform::DirectoryExists(first)) {
    // qvsZipFile takes no add-to flag, so --keep is only accepted on the list route.
    if (o.Has("--keep")) throw UsageError("--keep takes a list of files");
    return Report("qvsZipFile", host.QvsZipFile(kHostWindow, archive, first, show,
                                                !o.Has("--no-subfolders")));
  }
  std::vector<std::string> files;
  for (size_t i = 1; i < o.positional.size(); ++i) files.push_back(Ansi(o.positional[i]));
  // --keep is passed as 1 and its absence as 0.
  return Report("qvsZipFileList", host.QvsZipFileList(kHostWindow, archive, files, show,
                                                      o.Has("--keep") ? 1 : 0));
}

// Exactly ARCHIVE and TARGET with neither --flat nor --no-subfolders goes to qvsExtZipFilesShow,
// which keeps the archive's folders and takes no show flag. Any ENTRY, --flat or --no-subfolders
// goes to qvsUnzipFile instead.
int RunUnzip(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {}, {"-o", "-n", "--flat", "--no-subfolders", "--hidden"});
  if (o.positional.size() < 2) throw UsageError("expected ARCHIVE and TARGET");
  if (o.Has("-o") && o.Has("-n")) throw UsageError("give -o or -n, not both");
  // -o overwrites without asking; -n answers every question "No" with the box ticked;
  // otherwise each existing file is asked about on a terminal (kept without one).
  if (o.Has("-n")) qv_ui_console_answer(kNo, 1);
  // Only -o turns the questions off; with -n they are still asked, and the queued console answer
  // gives No with the box ticked.
  const bool ask = !o.Has("-o");
  const std::string archive = Ansi(o.positional[0]);
  const std::string target = Ansi(o.positional[1]);
  host::Deliverable packwell("Packwell");
  host::PackwellHost host(packwell);
  if (o.positional.size() == 2 && !o.Has("--flat") && !o.Has("--no-subfolders")) {
    return Report("qvsExtZipFilesShow",
                  host.QvsExtZipFilesShow(kHostWindow, archive, target, ask));
  }
  // The entries stay unset unless ENTRYs are given. For example, "unzip a.zip out x.txt" sets them
  // to {"x.txt"}, while "--flat" alone leaves them unset.
  host::Texts entries;
  if (o.positional.size() > 2) {
    entries.emplace();
    for (size_t i = 2; i < o.positional.size(); ++i) entries->push_back(Ansi(o.positional[i]));
  }
  return Report("qvsUnzipFile",
                host.QvsUnzipFile(kHostWindow, archive, target, !o.Has("--hidden"), entries,
                                  !o.Has("--no-subfolders"), ask));
}

// Takes no flags and needs no host. Each name is converted from ANSI to UTF-8 lossily, so it
// prints even when it holds bytes the code page cannot map.
int RunList(const std::vector<std::string>& args) {
  const Args o = ParseArgs(args, {}, {});
  if (o.positional.size() != 1) throw UsageError("expected ARCHIVE");
  for (const std::string& name : packwell::ListArchive(Ansi(o.positional[0]))) {
    std::printf("%s\n", platform::AnsiToUtf8Lossy(name).c_str());
  }
  return 0;
}

}  // namespace

Command ZipCommand() {
  return {"zip", "[-o | --keep] [--no-subfolders] [--hidden] ARCHIVE (FOLDER | FILE...)",
          "pack a folder (qvsZipFile) or files found by name in their folders and below "
          "(qvsZipFileList) into ARCHIVE; an existing archive is replaced after a question on a "
          "terminal (-o: without one), or added to with --keep; exit code is the result",
          RunZip};
}

Command UnzipCommand() {
  return {"unzip", "[-o | -n] [--flat] [--no-subfolders] [--hidden] ARCHIVE TARGET [ENTRY...]",
          "unpack ARCHIVE into TARGET with its folders (qvsExtZipFilesShow), or the ENTRYs or "
          "--flat into TARGET without folders (qvsUnzipFile); existing files are asked about on "
          "a terminal ([y]es, [n]o, [A]ll, [N]one, [c]ancel) and kept without one; -o "
          "overwrites, -n never overwrites; exit code is the result",
          RunUnzip};
}

Command ListCommand() {
  return {"list", "ARCHIVE", "print the entry names of ARCHIVE, one a line", RunList};
}

}  // namespace qv::tools
