// Holds the lock that every test calling Packwell's exports takes: those calls build their
// temporary archives in the program folder, so only one such test may run at a time.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/files.h"

namespace qv::testing {

class PackwellFolderLock {
 public:
  PackwellFolderLock() {
    const std::string path =
        platform::WithTrailingSeparator(platform::ParentPath(platform::ExecutablePath())) +
        ".packwell-tests.lock";
    fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
      if (fd_ >= 0) ::close(fd_);
      throw std::runtime_error("cannot lock " + path);
    }
  }
  ~PackwellFolderLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  PackwellFolderLock(const PackwellFolderLock&) = delete;
  PackwellFolderLock& operator=(const PackwellFolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace qv::testing
