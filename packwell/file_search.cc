#include "packwell/file_search.h"

#include <map>

#include "packwell/ansi_text.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace qv::packwell {
namespace {

// Two files are one entry when their names are one file's name: on a file system that tells case
// apart, "a.txt" and "A.txt" are two files and so two entries.
std::string NameKey(const std::string& entry_name) {
  return platform::NamesTellCaseApart() ? entry_name : FoldCase(entry_name);
}

struct Search {
  std::string mask;
  bool subfolders;
  std::string exclude;
  std::vector<FoundFile>* out;
  std::map<std::string, size_t>* by_name;  // entry name key (NameKey) -> index in out
};

void Walk(const Search& s, const std::string& folder, const std::string& relative) {
  std::vector<platform::DirectoryEntry> entries;
  try {
    entries = platform::ListDirectory(folder);
  } catch (const platform::OsError&) {
    return;  // a folder that cannot be listed holds nothing the run can take
  }
  for (const platform::DirectoryEntry& e : entries) {
    if (e.directory || !WildcardMatch(s.mask, e.name)) continue;
    FoundFile f{platform::JoinPath(folder, e.name), relative + e.name, e.size, e.modified};
    if (f.path == s.exclude) continue;
    auto [it, inserted] = s.by_name->emplace(NameKey(f.entry_name), s.out->size());
    if (inserted) {
      s.out->push_back(std::move(f));
    } else {
      (*s.out)[it->second] = std::move(f);
    }
  }
  if (!s.subfolders) return;
  for (const platform::DirectoryEntry& e : entries) {
    if (e.directory && !e.hidden) {
      Walk(s, platform::JoinPath(folder, e.name), relative + e.name + "/");
    }
  }
}

}  // namespace

std::vector<FoundFile> FindPackFiles(const std::vector<std::string>& patterns, bool subfolders,
                                     std::string_view exclude) {
  std::vector<FoundFile> found;
  std::map<std::string, size_t> by_name;
  for (const std::string& pattern : patterns) {
    const std::string folder = platform::ParentPath(pattern);
    const std::string mask = platform::FileName(pattern);
    if (folder.empty() || mask.empty() || !platform::DirectoryExists(folder)) continue;
    Walk(Search{mask, subfolders, std::string(exclude), &found, &by_name}, folder, "");
  }
  return found;
}

}  // namespace qv::packwell
