// The archive library as O_SaveGc binds it: "Packwell.dll" loaded by bare name (beside this
// library first) on every call, its entry point ZipQvGcFile_Old looked up, called with the
// header, folder and project file name as Strings and the file list as a string list, all made
// here and released after the call, and the library freed when the packer goes.
#pragma once

#include <memory>

#include "boundary/callbacks.h"
#include "gridmove/save_gc.h"

namespace qv::gridmove {

class PackwellLibrary : public ArchiveLibrary {
 public:
  // The host's progress routine, handed on unchanged (null for none).
  explicit PackwellLibrary(boundary::ProgressCallback progress) : progress_(progress) {}
  std::unique_ptr<ArchivePacker> Load() override;

 private:
  boundary::ProgressCallback progress_;
};

}  // namespace qv::gridmove
