#include "packwell/file_search.h"

#include <map>
#include <vector>

#include "packwell/ansi_text.h"
#include "packwell/zip_run.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace qv::packwell {
namespace {

// Two files are one entry when their names are one file's name: on a file system that tells case
// apart, "a.txt" and "A.txt" are two files and so two entries.
std::string NameKey(const std::string& entry_name) {
  return platform::NamesTellCaseApart() ? entry_name : FoldCase(entry_name);
}

// The file a walk must leave out, known by identity: an archive inside the folders it packs
// may be named by a path spelled differently from the one the walk finds it by.
struct Excluded {
  bool present = false;
  platform::FileIdentity id;
  int64_t size = -1;

  bool Is(const std::string& path, int64_t file_size) const {
    if (!present || file_size != size) return false;  // the size tells most files apart
    platform::FileIdentity other;
    return platform::GetFileIdentity(path, &other) && other == id;
  }
};

struct Search {
  std::string mask;
  bool subfolders;
  Excluded exclude;
  std::vector<FoundFile>* out;
  std::map<std::string, size_t>* by_name;  // entry name key (NameKey) -> index in out
};

using Reason = UnfitFileError::Reason;

// The folders from the pattern's folder down to the one being walked. A link that leads back
// to one of them would make the walk go round for ever; links elsewhere are followed.
using WalkPath = std::vector<platform::FileIdentity>;

bool OnPath(const WalkPath& path, const platform::FileIdentity& id) {
  for (const platform::FileIdentity& p : path) {
    if (p == id) return true;
  }
  return false;
}

void Walk(const Search& s, const std::string& folder, const std::string& relative,
          WalkPath& path) {
  std::vector<platform::DirectoryEntry> entries, unnamed;
  try {
    entries = platform::ListDirectory(folder, &unnamed);
  } catch (const platform::OsError&) {
    return;  // a folder that cannot be listed holds nothing the run can take
  }
  // A name the archive cannot hold fails the run where the walk would have taken it.
  for (const platform::DirectoryEntry& e : unnamed) {
    const bool taken = e.directory ? s.subfolders && !e.hidden : WildcardMatch(s.mask, e.name);
    if (taken) throw UnfitFileError(platform::JoinPath(folder, e.name), Reason::kNoAnsiName);
  }
  for (const platform::DirectoryEntry& e : entries) {
    if (e.directory || !WildcardMatch(s.mask, e.name)) continue;
    FoundFile f{platform::JoinPath(folder, e.name), relative + e.name, e.size, e.modified};
    if (s.exclude.Is(f.path, f.size)) continue;
    if (e.special) throw UnfitFileError(f.path, Reason::kNotRegular);
    auto [it, inserted] = s.by_name->emplace(NameKey(f.entry_name), s.out->size());
    if (inserted) {
      s.out->push_back(std::move(f));
    } else {
      (*s.out)[it->second] = std::move(f);
    }
  }
  if (!s.subfolders) return;
  for (const platform::DirectoryEntry& e : entries) {
    if (!e.directory || e.hidden) continue;
    const std::string sub = platform::JoinPath(folder, e.name);
    platform::FileIdentity id;
    if (!platform::GetFileIdentity(sub, &id) || OnPath(path, id)) continue;
    path.push_back(id);
    Walk(s, sub, relative + e.name + "/", path);
    path.pop_back();
  }
}

}  // namespace

std::vector<FoundFile> FindPackFiles(const std::vector<std::string>& patterns, bool subfolders,
                                     std::string_view exclude) {
  std::vector<FoundFile> found;
  std::map<std::string, size_t> by_name;
  Excluded excluded;
  if (!exclude.empty() && platform::FileExists(exclude)) {
    excluded.present = platform::GetFileIdentity(exclude, &excluded.id);
    excluded.size = platform::FileSize(exclude);
  }
  for (const std::string& pattern : patterns) {
    const std::string folder = platform::ParentPath(pattern);
    const std::string mask = platform::FileName(pattern);
    if (folder.empty() || mask.empty() || !platform::DirectoryExists(folder)) continue;
    WalkPath path;
    platform::FileIdentity root;
    if (platform::GetFileIdentity(folder, &root)) path.push_back(root);
    Walk(Search{mask, subfolders, excluded, &found, &by_name}, folder, "", path);
  }
  return found;
}

}  // namespace qv::packwell
