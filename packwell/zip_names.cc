/*
 * Holds the naming rules for entries: splitting stored names at '/' while stepping over two-byte
 * characters, the list of extensions stored without compression, the default archive extension,
 * turning a stored name into a relative path that stays below the target, and matching unpack
 * patterns. EntryPattern keeps its folder folded, and Matches folds the entry's folder before it
 * compares the two.
 */
#include "packwell/zip_names.h"

#include <array>
#include <vector>

#include "packwell/ansi_text.h"
#include "platform/path_rules.h"

namespace qv::packwell {
namespace {

// Each entry is compared as it stands with the folded extension.
constexpr std::array<std::string_view, 27> kStoreOnly = {
    ".ace", ".arc", ".arj", ".bh",  ".bz2", ".cab", ".enc", ".gz",  ".ha",
    ".jar", ".lha", ".lzh", ".mim", ".pak", ".pk3", ".pk_", ".rar", ".tar",
    ".tgz", ".uue", ".uu",  ".war", ".xxe", ".z",   ".zip", ".zoo", ".ztv"};

// A byte that IsLeadByte accepts makes the loop skip the next byte, so that byte is never taken as
// a separator. The final part is pushed when i reaches the size: "a/b/" gives {"a","b",""}, and an
// empty path gives one empty part.
std::vector<std::string> SplitSlashes(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    } else if (IsLeadByte(static_cast<unsigned char>(path[i]))) {
      ++i;
    }
  }
  return parts;
}

// Splits at the last '/': "sub/x/a.gc" gives {"sub/x","a.gc"}, and "a.gc" gives {"","a.gc"}.
std::pair<std::string, std::string> SplitFolder(std::string_view path) {
  const size_t slash = path.rfind('/');  // '/' is never a second byte in CP936
  if (slash == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

}  // namespace

std::vector<std::string> EntryPathParts(std::string_view entry_path) {
  return SplitSlashes(entry_path);
}

bool IsStoreOnly(std::string_view file_name) {
  const std::string ext = FoldCase(ExtensionOf(file_name));
  for (std::string_view s : kStoreOnly) {
    if (ext == s) return true;
  }
  return false;
}

std::string WithArchiveExtension(std::string_view archive_path) {
  std::string path(archive_path);
  if (ExtensionOf(FileNamePart(path)).empty()) path += ".ztv";
  return path;
}

std::optional<std::string> SafeEntryPath(std::string_view stored_name) {
  const std::string name = BackslashesToSlashes(stored_name);
  if (name.empty() || name[0] == '/') return std::nullopt;
  // Where a colon names a drive or a stream, a name holding one could reach another place;
  // elsewhere it is a plain character ("report 10:30.txt").
  const bool colon_is_syntax = platform::ColonIsPathSyntax();
  if (colon_is_syntax && name.find(':') != std::string::npos) return std::nullopt;
  std::string out;
  for (const std::string& part : SplitSlashes(name)) {
    // "a/./b//c" gives "a/b/c". A ".." anywhere refuses the name, even one that would stay inside,
    // such as "a/../b".
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
  }
  // This runs after the loop, so "../" is still refused, while "sub/" gives an empty path, not
  // "sub".
  if (name.back() == '/') return std::string();
  return out;
}

EntryPattern::EntryPattern(std::string_view pattern) {
  std::string normalized = BackslashesToSlashes(Trim(pattern));
  while (!normalized.empty() && normalized[0] == '/') normalized.erase(0, 1);
  auto [folder, mask] = SplitFolder(normalized);
  folder_ = FoldCase(folder);
  mask_ = mask;
}

bool EntryPattern::Matches(std::string_view entry_path, bool subfolders) const {
  auto [folder, name] = SplitFolder(entry_path);
  if (!WildcardMatch(mask_, name)) return false;
  if (folder_.empty()) return subfolders || folder.empty();
  const std::string folded = FoldCase(folder);
  if (folded == folder_) return true;
  // The '/' after the prefix keeps folder "sub" from taking "subway/a.gc" while it takes
  // "sub/x/a.gc".
  return subfolders && folded.size() > folder_.size() &&
         folded.compare(0, folder_.size(), folder_) == 0 && folded[folder_.size()] == '/';
}

}  // namespace qv::packwell
