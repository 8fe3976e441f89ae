// What the fuzz targets of the readers share: unpack events that take every entry, and a
// scratch folder made once per run.
#pragma once

#include <string>

#include "packwell/zip_unpack.h"
#include "tests/support/fuzz_input.h"

namespace qv::packwell::fuzzing {

class AcceptAll : public UnpackEvents {
 public:
  bool Begin(const std::string&) override { return true; }
  void Progress(const RunProgress&) override {}
  bool Cancelled() override { return false; }
  ExistingFile FileExists(const std::string&) override { return ExistingFile::kOverwrite; }
};

// The run's scratch folder, deleted with everything in it when the run ends.
inline const std::string& Scratch() { return qv::testing::RunScratch().path(); }

}  // namespace qv::packwell::fuzzing
