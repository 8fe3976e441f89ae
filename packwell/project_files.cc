/*
 * Writes and reads header-prefixed project files through a CallFrame, which supplies the temporary
 * archive and the Tmain window that does the work. The folder packs first pack into the temporary
 * archive. They then list it back through CheckOldArchive to confirm that each expected file's
 * name is present, and only then join the caller's header and the archive into the output. The
 * list pack skips that check. The unpacks check the target folder first, strip the header from the
 * project into the temporary archive, and unpack from there, either as a modal window or hidden.
 */
#include "packwell/project_files.h"

#include <unordered_set>

#include "packwell/ansi_text.h"
#include "packwell/header_files.h"
#include "platform/code_page.h"
#include "platform/files.h"

namespace qv::packwell {
namespace {


// The file-name parts of the listed entries, folded for comparing without regard to case.
std::unordered_set<std::string> ListedFileNames(const NameList& listed) {
  // A set keyed by folded file name alone, so one entry of a name satisfies every expected file of
  // that name, whatever folders they sit in.
  std::unordered_set<std::string> names;
  for (const std::string& item : listed.items()) names.insert(FoldCase(FileNamePart(item)));
  return names;
}

// The pack, the check and the join shared by the folder packs.
int FinishFolderPack(Tmain& window, int result, const TextList& expected,
                     std::string_view header, const std::string& output,
                     const std::string& archive, const std::string& program_folder) {
  // A nonzero pack result passes through unchanged; the check and the join run only after a
  // successful pack, and either one failing becomes 1.
  if (result != 0) return result;
  if (!CheckOldArchive(window, expected, archive, program_folder)) return 1;
  return JoinHeader(header, output, archive) ? 0 : 1;
}

}  // namespace

bool CheckOldArchive(Tmain& window, const TextList& expected, const std::string& archive,
                     const std::string& program_folder) {
  // An empty or missing list fails before anything is listed, so no notice is shown for it.
  if (!expected || expected->empty()) return false;
  // The listing is read back from ListedEntries after Unpack, so it must exist before the call;
  // Drop resets it on every return, the catch's included.
  window.ListOnly = true;
  window.ListedEntries.emplace();
  struct Drop {
    Tmain& w;
    ~Drop() { w.ListedEntries.reset(); }
  } drop{window};
  try {
    // Unpack's own result is not looked at; only the names it leaves in ListedEntries count, and a
    // throw ends in the catch with false.
    window.Unpack(archive, program_folder, true, nullptr);
    const std::unordered_set<std::string> listed = ListedFileNames(*window.ListedEntries);
    for (const std::string& item : *expected) {
      const std::string trimmed = Trim(item);
      // Only the file-name part is compared, folded, so an expected /p/F1/gc1.tmp is found by an
      // entry F1/GC1.TMP and by x/gc1.tmp alike.
      if (listed.count(FoldCase(FileNamePart(trimmed))) == 0) {
        const std::string text = platform::Ansi("临时文件%s，压缩文件失败。");
        // The item is spliced in at the %s rather than formatted in, so a percent sign in a path
        // appears as it is.
        const size_t at = text.find("%s");
        ShowNotice(text.substr(0, at) + trimmed + text.substr(at + 2));
        return false;
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

int ZipQvgcFile(Environment& env, uint32_t owner, std::string_view header,
                const std::string& output, const std::string& folder, const std::string& message,
                const TextList& expected, bool show, bool subfolders) {
  CallFrame frame(env, owner);
  // nullopt when no temporary archive can be claimed; the call then fails before any window
  // exists.
  const std::optional<std::string> claimed = frame.ClaimTemporaryArchive("temp.zip");
  if (!claimed) return 1;
  const std::string& archive = *claimed;
  Tmain& window = frame.NewWindow(true);
  window.ScratchArchive = true;
  if (expected) window.WantedFiles = *expected;
  int result;
  // Shown: the job is set on the window's fields, ShowModal runs it and the answer is read from
  // Outcome. Hidden: PackFolder runs the same archive, folder and recursion directly.
  if (show) {
    window.UseCompactLayout(message, 1);
    window.JobTarget = archive;
    window.JobSource = folder;
    window.JobRecurse = subfolders;
    window.JobByFolder = true;
    window.ShowModal();
    result = window.Outcome;
  } else {
    result = window.PackFolder(archive, folder, subfolders);
  }
  // The program folder is the unpack target of the listing; with ListOnly set the fixture finds
  // nothing written there.
  return FinishFolderPack(window, result, expected, header, output, archive, env.program_folder);
}

int ZipQvgcFileList(Environment& env, uint32_t owner, std::string_view header,
                    const std::string& output, const std::string& message, const TextList& files,
                    bool show, int32_t keep_existing) {
  CallFrame frame(env, owner);
  const std::optional<std::string> claimed = frame.ClaimTemporaryArchive("temp.zip");
  if (!claimed) return 1;
  const std::string& archive = *claimed;
  Tmain& window = frame.NewWindow(true);
  // A missing list packs an empty list.
  const std::vector<std::string> list = files ? *files : std::vector<std::string>();
  int result;
  if (show) {
    window.UseCompactLayout(message, 1);
    window.JobTarget = archive;
    window.JobNoAsk = keep_existing;
    window.JobFiles = list;
    window.ShowModal();
    result = window.Outcome;
  } else {
    result = window.PackList(archive, list, keep_existing);
  }
  // No archive check here: the list is packed and joined as given.
  if (result != 0) return result;
  return JoinHeader(header, output, archive) ? 0 : 1;
}

int ZipQvGcFileOld(Environment& env, std::string_view header, const std::string& folder,
                   const std::string& output, const TextList& expected,
                   std::function<void(double)> progress) {
  CallFrame frame(env, std::nullopt);
  // Without a folder there is nothing to pack, and the temporary archive would land in
  // whatever folder is current.
  if (folder.empty()) return 1;
  // A one-character folder such as "/" is taken as it is. A longer one gets the platform's
  // trailing separator, so "/data/p" gives the archive "/data/p/Temp.Zip".
  const std::string source = folder.size() > 1 ? platform::WithTrailingSeparator(folder) : folder;
  // A file of that name already in the folder is not this call's to replace or delete: the
  // archive is then built under a free name beside it.
  std::string archive = source + "Temp.Zip";
  if (platform::FileExists(archive) || platform::DirectoryExists(archive)) {
    archive = platform::SiblingTempPath(archive);
  }
  // Chosen here rather than claimed, so it is handed to the frame as this call's temporary
  // archive.
  frame.SetTemporaryArchive(archive);
  Tmain& window = frame.NewWindow(false);
  // Hidden and without pumping messages; progress goes only to the callback.
  window.PumpMessages = false;
  window.ScratchArchive = true;
  window.ProgressCallback = std::move(progress);
  if (expected) window.WantedFiles = *expected;
  // Always recursive, whereas ZipQvgcFile leaves that to its caller.
  const int result = window.PackFolder(archive, source, true);
  return FinishFolderPack(window, result, expected, header, output, archive, env.program_folder);
}

int UnzipQvgcFile(Environment& env, uint32_t owner, const std::string& project,
                  const std::string& target, const std::string& message, int32_t header_length,
                  bool show, const TextList& entries, bool subfolders, bool keep_folders) {
  CallFrame frame(env, owner);
  // The target is checked before an archive is claimed, so a missing target gives 2 even when no
  // archive could be made.
  if (!platform::DirectoryExists(target)) return 2;
  const std::string folder = platform::WithTrailingSeparator(target);
  const std::optional<std::string> claimed = frame.ClaimTemporaryArchive("tbftmp.zip");
  if (!claimed) return 1;
  const std::string& archive = *claimed;
  // The first header_length bytes of the project are dropped and the rest becomes the temporary
  // archive; any nonzero result from StripHeader is returned as 1.
  if (StripHeader(header_length, project, archive) != 0) return 1;
  Tmain& window = frame.NewWindow(true);
  window.KeepFolders = keep_folders;
  // Hidden: a missing list passes nullptr and unpacks every entry, while an empty list selects
  // none. Shown: JobFiles is set only when a list is given, so an empty list and a missing one
  // both unpack everything.
  if (!show) return window.Unpack(archive, folder, subfolders, entries ? &*entries : nullptr);
  window.UseCompactLayout(message, 0);
  window.JobArchive = archive;
  window.JobTarget = folder;
  window.JobRecurse = subfolders;
  if (entries) window.JobFiles = *entries;
  window.ShowModal();
  return window.Outcome;
}

int XrUnzipQvgcFile(Environment& env, const std::string& project, const std::string& target,
                    int32_t header_length, std::function<void(double)> progress,
                    const TextList& entries, bool subfolders, bool keep_folders) {
  CallFrame frame(env, std::nullopt);
  // Same order as UnzipQvgcFile's hidden path (target, claim, header strip, unpack), but with no
  // owner, no message pump and progress sent to the callback.
  if (!platform::DirectoryExists(target)) return 2;
  const std::string folder = platform::WithTrailingSeparator(target);
  const std::optional<std::string> claimed = frame.ClaimTemporaryArchive("tbftmp.zip");
  if (!claimed) return 1;
  const std::string& archive = *claimed;
  if (StripHeader(header_length, project, archive) != 0) return 1;
  Tmain& window = frame.NewWindow(false);
  window.PumpMessages = false;
  window.ProgressCallback = std::move(progress);
  window.KeepFolders = keep_folders;
  return window.Unpack(archive, folder, subfolders, entries ? &*entries : nullptr);
}

}  // namespace qv::packwell
