#include "packwell/plain_project_files.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "packwell/ansi_text.h"
#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "platform/files.h"

namespace qv::packwell {
namespace {

using platform::Ansi;

// Where the last `needle` (ASCII, compared without regard to case) starts in `text`, looking
// only at character starts so that a match never begins inside a double-byte character.
size_t FindLastNoCase(std::string_view text, std::string_view needle) {
  const std::string folded = FoldCase(text);
  const std::string wanted = FoldCase(needle);
  size_t last = std::string::npos;
  for (size_t i = 0; i + wanted.size() <= folded.size(); ++i) {
    if (folded.compare(i, wanted.size(), wanted) == 0) last = i;
    if (IsLeadByte(static_cast<unsigned char>(text[i]))) ++i;
  }
  return last;
}

// The output file takes a copy of the checked archive.
int CopyToOutput(const std::string& archive, const std::string& output) {
  return platform::CopyFileBytes(archive, output, false) ? 0 : 1;
}

// The listed entry names, folded, for finding the entry of each expected file: the entry whose
// name is the end of the file's path, the one listed last when several are. Each entry matches
// once. A look-up is by the file path's end of each length that some name has, so a check
// takes time in proportion to the files, not to files times entries.
class EntryFinder {
 public:
  explicit EntryFinder(const std::vector<std::string>& listed) : folded_(listed.size()) {
    for (size_t k = 0; k < listed.size(); ++k) {
      folded_[k] = FoldPath(Trim(listed[k]));
      places_[folded_[k]].push_back(k);  // in list order: the last one is on top
    }
    for (const auto& [name, places] : places_) lengths_.push_back(name.size());
    std::sort(lengths_.begin(), lengths_.end());
    lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
  }

  // Takes the entry of the file at `path` (trimmed); false when no entry is left for it.
  bool Take(const std::string& path) {
    const std::string folded = FoldPath(path);
    // Where characters start: a name matches from a character's start, never from inside a
    // double-byte character.
    std::vector<bool> starts(folded.size() + 1, false);
    for (size_t i = 0; i < folded.size(); i = platform::NextChar(folded, i)) starts[i] = true;
    starts[folded.size()] = true;
    std::vector<size_t>* best = nullptr;
    for (size_t length : lengths_) {
      if (length > folded.size()) break;
      if (!starts[folded.size() - length]) continue;
      const auto it = places_.find(std::string_view(folded).substr(folded.size() - length));
      if (it == places_.end() || it->second.empty()) continue;
      if (best == nullptr || it->second.back() > best->back()) best = &it->second;
    }
    if (best == nullptr) return false;
    best->pop_back();
    return true;
  }

 private:
  std::vector<std::string> folded_;  // owns the keys of places_
  std::unordered_map<std::string_view, std::vector<size_t>> places_;
  std::vector<size_t> lengths_;
};

// Whether every expected file has an entry of its own; sets the window's MissingIndex for the
// first that has none.
bool EveryFileHasAnEntry(Tmain& window, const std::vector<std::string>& expected,
                         const std::vector<std::string>& listed) {
  EntryFinder finder(listed);
  for (size_t i = 0; i < expected.size(); ++i) {
    if (!finder.Take(Trim(expected[i]))) {
      window.MissingIndex = -static_cast<int32_t>(i + 1);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string WorkFolderOf(std::string_view source) {
  const char sep = platform::PathSeparator();
  const std::string marker = std::string(1, sep) + "temp" + sep;
  std::string work(source);
  const size_t at = FindLastNoCase(source, marker);
  if (at != std::string::npos && at > 0) work = std::string(source.substr(0, at));
  return platform::WithTrailingSeparator(work);
}

bool CheckArchive2014(Tmain& window, const SaveLog& log, const std::vector<std::string>& expected,
                      const std::string& archive, const std::string& base_folder) {
  window.ListOnly = true;
  window.ListedEntries.emplace();
  window.KeepFolders = true;
  window.BasePrefix = base_folder;
  struct Drop {
    Tmain& w;
    ~Drop() { w.ListedEntries.reset(); }
  } drop{window};
  log.WriteLog(Ansi("  准备解压文件") + archive);
  window.Unpack(archive, base_folder, true, nullptr);
  log.WriteLog(Ansi("  解压完成"));
  log.WriteLog(Ansi("  准备分析文件"));
  const bool all_found = !expected.empty() && EveryFileHasAnEntry(window, expected,
                                                                   window.ListedEntries->items());
  log.WriteLog(Ansi("  分析文件完成"));
  return all_found;
}

int ZipQvGcFile2014(Environment& env, SaveLog& log, const std::string& output,
                    const std::string& folder, const std::vector<std::string>& expected,
                    std::function<void(double)> progress, bool write_log, bool subfolders) {
  log.LogEnabled = write_log;
  // Without a folder the work folder would be whatever folder is current.
  if (folder.empty()) return 1;
  CallFrame frame(env, std::nullopt);
  const std::string work = WorkFolderOf(folder);
  log.LogFile = work + "SaveLog.Txt";
  // The temporary archive is the call's own, away from the work folder: a user's file of
  // that name there is packed when wanted and never written over or deleted.
  const std::optional<std::string> claimed = frame.ClaimTemporaryArchive("temp.zip");
  if (!claimed) return 1;
  const std::string& archive = *claimed;
  try {
    log.WriteLog(Ansi("  准备生成") + archive + Ansi("文件"));
    log.WriteLog(Ansi("  待压缩文件数为") + std::to_string(expected.size()));
    Tmain& window = frame.NewWindow(false);
    window.PumpMessages = false;
    log.WriteLog(Ansi("  创建临时窗体成功"));
    window.ProgressCallback = std::move(progress);
    log.WriteLog(Ansi("  回调函数设置成功"));
    log.WriteLog(Ansi("  准备添加文件"));
    window.WantedFiles = expected;
    log.WriteLog(Ansi("  添加文件完成"));
    log.WriteLog(Ansi("  准备压缩"));
    int result = window.PackFolder(archive, folder, subfolders);
    log.WriteLog(Ansi("  准备压缩完成"));
    if (result == 0) {
      log.WriteLog(Ansi("  准备检查完成情况"));
      if (CheckArchive2014(window, log, expected, archive, work)) {
        result = CopyToOutput(archive, output);
      } else {
        result = window.MissingIndex != 0 ? window.MissingIndex : 1;
      }
      log.WriteLog(Ansi("  检查完成"));
    }
    if (platform::FileExists(archive)) platform::RemoveFile(archive);
    log.WriteLog(Ansi("  删除临时文件"));
    frame.DestroyWindow();
    log.WriteLog(Ansi("  释放提示窗体"));
    return result;
  } catch (...) {
    frame.DestroyWindow();
    log.WriteLog(Ansi("  操作出现错误，释放提示窗体"));
    return 1;  // the frame deletes the temporary archive
  }
}

int IZipFileList(Environment& env, const SaveLog& log, const std::string& output,
                 const std::string& work_folder, const std::vector<std::string>& files, bool show,
                 int32_t keep_existing) {
  CallFrame frame(env, std::nullopt);
  const std::optional<std::string> claimed = frame.ClaimTemporaryArchive("temp.zip");
  if (!claimed) return 1;
  const std::string& archive = *claimed;
  Tmain& window = frame.NewWindow(false);
  if (show) window.Show();
  int result = window.PackList(archive, files, keep_existing);
  if (result != 0) return result;
  if (!CheckArchive2014(window, log, files, archive, work_folder)) return 1;
  return CopyToOutput(archive, output);
}

int UnzipQvgcFile2014(Environment& env, SaveLog& log, const std::string& project,
                      const std::string& target, const std::vector<std::string>& entries,
                      std::function<void(double)> progress, bool write_log, bool subfolders,
                      bool keep_folders) {
  if (!platform::DirectoryExists(target)) return 2;
  const std::string folder = platform::WithTrailingSeparator(target);
  log.LogEnabled = write_log;
  CallFrame frame(env, std::nullopt);
  Tmain& window = frame.NewWindow(false);
  window.PumpMessages = false;
  window.ProgressCallback = std::move(progress);
  window.KeepFolders = keep_folders;
  return window.Unpack(project, folder, subfolders, entries.empty() ? nullptr : &entries);
}

int IUnzipFile(Environment& env, const std::string& archive, const std::string& target,
               bool subfolders, bool keep_folders) {
  // The unpack run makes a missing target folder (its last level) or fails.
  if (target.empty()) return 1;
  const std::string folder = platform::WithTrailingSeparator(target);
  CallFrame frame(env, std::nullopt);
  Tmain& window = frame.NewWindow(false);
  window.PumpMessages = false;
  window.KeepFolders = keep_folders;
  return window.Unpack(archive, folder, subfolders, nullptr);
}

}  // namespace qv::packwell
