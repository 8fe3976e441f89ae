// A fresh folder under /tmp for one test, deleted with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "platform/files.h"

namespace qv::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/qvtestXXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
  }
  ~ScratchFolder() { platform::DeleteTree(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

}  // namespace qv::testing
