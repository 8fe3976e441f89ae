// The zip reader of the unpack runs, on libzip: selects the entries by pattern, writes each
// into the target folder (flat, or into its stored folders), restores the stored time, and
// never writes outside the target: an archive holding an entry name that would leave it is
// refused before anything is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packwell/zip_run.h"

namespace qv::packwell {

// What happens to an entry whose output file exists.
enum class ExistingFile { kOverwrite, kSkip, kCancel };

class UnpackEvents {
 public:
  virtual ~UnpackEvents() = default;
  // Before an entry is written, with its full output path; false skips it.
  virtual bool Begin(const std::string& path) = 0;
  virtual void Progress(const RunProgress& progress) = 0;
  // Asked between pieces of work; true stops the run (files written so far stay).
  virtual bool Cancelled() = 0;
  // The output file exists.
  virtual ExistingFile FileExists(const std::string& path) = 0;
};

struct UnpackJob {
  std::string archive;  // ANSI path
  std::string target;   // ANSI folder with a trailing separator
  // Entry patterns; none given means every entry, an empty list means no entry.
  std::optional<std::vector<std::string>> patterns;
  bool subfolders = true;    // patterns without a folder match in every stored folder
  bool keep_folders = true;  // write into the stored folders, else flat into the target
};

// Throws ZipError for an archive that cannot be read, is damaged or holds an unsafe name,
// and for an output file that cannot be written.
RunEnd UnpackArchive(const UnpackJob& job, UnpackEvents& events);

// The stored entry names of an archive in CP936 (names flagged UTF-8 are converted).
// Throws ZipError.
std::vector<std::string> ListArchive(const std::string& archive);

}  // namespace qv::packwell
