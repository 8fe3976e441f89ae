// A fresh folder in the system's temporary folder for one test, deleted with everything in it
// when the object goes.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace qv::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) throw std::runtime_error("no temporary folder");
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate = base / ("qvtest" + std::to_string(random() % 1000000000));
      // create_directory answers false for a name already there, so two tests never share.
      if (std::filesystem::create_directory(candidate, ec) && !ec) {
        // Private to the test's user, as a folder made by mkdtemp is.
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
        path_ = candidate.string();
        return;
      }
    }
    throw std::runtime_error("cannot make a scratch folder");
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
