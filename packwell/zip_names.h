// The naming rules of the zip runs: which files are stored without compression, the archive
// name's default extension, how a stored entry name becomes a safe path below the target
// folder, and how unpack patterns select entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::packwell {

// True when the file's extension is one of the already-compressed kinds that are stored
// uncompressed (compared without regard to case).
bool IsStoreOnly(std::string_view file_name);

// The archive path with ".ztv" appended when its file name has no extension.
std::string WithArchiveExtension(std::string_view archive_path);

// The stored entry name as a relative path with '/' separators, or nothing when the name would
// leave the target folder: an absolute path, a ".." component (backslashes count as
// separators), and any colon where the file system reads one as a drive or a stream. "." and
// empty components are dropped; a name that is only a folder (ends with a separator) gives an
// empty path.
std::optional<std::string> SafeEntryPath(std::string_view stored_name);

// The components of a SafeEntryPath, split at its separators ('/'), walking the name's
// characters.
std::vector<std::string> EntryPathParts(std::string_view entry_path);

// An unpack pattern: "*.*", a file mask ("*.txt", "a.gc") or a mask below a stored folder
// ("sub/a.gc", "sub\*.*").
class EntryPattern {
 public:
  explicit EntryPattern(std::string_view pattern);
  // Whether the entry at `entry_path` (a SafeEntryPath) is taken. With `subfolders` off a
  // pattern without a folder takes only entries stored without one, and a pattern with a
  // folder only entries directly in it; with it on, entries in any folder (below the
  // pattern's folder) are taken by their file name.
  bool Matches(std::string_view entry_path, bool subfolders) const;

 private:
  std::string folder_;  // folded, '/' separators, no trailing '/'
  std::string mask_;
};

}  // namespace qv::packwell
