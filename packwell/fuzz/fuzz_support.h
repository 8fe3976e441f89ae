// What the fuzz targets of the readers share: unpack events that take every entry, and a
// scratch folder made once per process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "packwell/zip_unpack.h"

namespace qv::packwell::fuzzing {

class AcceptAll : public UnpackEvents {
 public:
  bool Begin(const std::string&) override { return true; }
  void Progress(const RunProgress&) override {}
  bool Cancelled() override { return false; }
  ExistingFile FileExists(const std::string&) override { return ExistingFile::kOverwrite; }
};

// A folder under /tmp for the process's runs; aborts when none can be made.
inline const std::string& Scratch() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/qvfuzzXXXXXX";
    if (::mkdtemp(pattern) == nullptr) abort();
    return std::string(pattern);
  }();
  return dir;
}

}  // namespace qv::packwell::fuzzing
