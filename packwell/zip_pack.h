// The zip writer of the pack runs, on libzip: finds the files of the patterns, adds them with
// the pack settings (deflate level 6, store-only extensions stored, CP936 names without the
// UTF-8 flag, the file's modification time) and writes the archive through a temporary file
// that replaces the archive at the end.
#pragma once

#include <string>
#include <vector>

#include "packwell/zip_run.h"

namespace qv::packwell {

// The writer's questions and reports, answered by the progress window.
class PackEvents {
 public:
  virtual ~PackEvents() = default;
  // Before a found file is added; false skips it.
  virtual bool Begin(const std::string& path) = 0;
  virtual void Progress(const RunProgress& progress) = 0;
  // Asked while the archive is written; true stops the run (the archive stays as it was).
  virtual bool Cancelled() = 0;
  // The archive is complete and moves from its temporary file to its name.
  virtual void MoveBegin() = 0;
};

struct PackJob {
  std::string archive;                // ANSI path, extension already applied
  std::vector<std::string> patterns;  // ANSI "folder/mask" patterns
  bool subfolders = true;
  // Start from an empty archive that replaces an existing one when the run completes; else
  // an existing archive keeps its other entries.
  bool replace_existing = false;
  // Force the finished archive to the disk (not for a temporary archive the caller removes).
  bool forced = true;
};

// Adds the files to the archive (created when missing; an existing one keeps its other
// entries unless the job replaces it, and entries of the same name are replaced). A cancelled
// or failed run leaves the archive as it was; so does a run that replaces the archive but
// finds no file to add, which fails. Throws MissingFileError when a file found by the walk
// cannot be read when it is written, ZipError for other failures.
RunEnd PackArchive(const PackJob& job, PackEvents& events);

}  // namespace qv::packwell
