// Finds the files that a pack run takes: each file pattern is a folder and a file mask
// ("D/*.*" or "D/name.ext"); with subfolder search on, the folders below it are searched too,
// except hidden ones, and a link to a folder is followed unless it leads back to a folder the
// walk is already inside. Every file is taken whatever its attributes; folders are never
// entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::packwell {

struct FoundFile {
  std::string path;        // full ANSI path
  std::string entry_name;  // path relative to the pattern's folder, '/' separators
  int64_t size = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

// The files found by `patterns`, in pattern order, each folder's files by name before its
// subfolders. A file found twice under the same entry name is listed once (the later place
// wins). `exclude` (a path) is never taken: the archive being written, known by what file it
// is, whatever path leads to it. A pattern whose folder does not exist finds nothing. Throws
// UnfitFileError for the first file the patterns take that is not a regular file or whose
// name (or that of a folder searched for it) has no ANSI form.
std::vector<FoundFile> FindPackFiles(const std::vector<std::string>& patterns, bool subfolders,
                                     std::string_view exclude);

}  // namespace qv::packwell
