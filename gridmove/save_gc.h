// O_SaveGc's work: writes the index "FileHeadStruc" into the project folder, checks that the
// index and every temporary file are there (building the list of files the archive must hold),
// and has the archive library pack the folder into the project file behind the 54-byte header.
//
// The archive library is reached through ArchiveLibrary, so that the export binds the real
// library by name on every call and tests can stand in for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gridmove/project_file.h"

namespace qv::gridmove {

// O_SaveGc's results, as the export returns them.
enum SaveGcResult : int32_t {
  kSaveGcPacked = 0,
  kSaveGcFailed = 1,
  kSaveGcIndexNotWritten = 2,
  kSaveGcFileMissing = 3,
  kSaveGcPackFailed = 9,
  kSaveGcArchiveLibraryMissing = 10,
};

// The archive library's entry point for old projects, loaded for one call.
class ArchivePacker {
 public:
  // Unloads the library.
  virtual ~ArchivePacker() = default;
  // Packs `folder` into `project_file` behind `header`, checking that every path of `files`
  // went into the archive. 0 on success, anything else on failure.
  virtual int32_t ZipQvGcFileOld(std::string_view header, std::string_view folder,
                                 std::string_view project_file,
                                 const std::vector<std::string>& files) = 0;
};

class ArchiveLibrary {
 public:
  virtual ~ArchiveLibrary() = default;
  // Loads the library and finds its entry point; null when either is missing.
  virtual std::unique_ptr<ArchivePacker> Load() = 0;
};

// The steps of O_SaveGc after the wide strings are converted. `folder` gets a trailing
// separator when it is longer than one character and has none. Messages go to the UI service.
// Throws on unexpected errors; the packer is unloaded on every path.
int32_t SaveGc(const ProjectTree& tree, std::string folder, std::string_view project_file,
               ArchiveLibrary& library);

}  // namespace qv::gridmove
