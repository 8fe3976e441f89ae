// Holds the lock that every test calling Packwell's exports takes: those calls build their
// temporary archives in the program folder (or, when the user may not write there, in the
// user's runtime folder), so only one such test may run at a time. The lock file lies where
// the archives do.
#pragma once

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>

#include "platform/files.h"
#include "platform/runtime_dir.h"

namespace qv::testing {

#ifdef _WIN32
// On Windows one test program calls Packwell's exports (CTest runs each program as one test).
class PackwellFolderLock {
 public:
  PackwellFolderLock() = default;
  PackwellFolderLock(const PackwellFolderLock&) = delete;
  PackwellFolderLock& operator=(const PackwellFolderLock&) = delete;
};
#else
class PackwellFolderLock {
 public:
  PackwellFolderLock() {
    std::string path =
        platform::WithTrailingSeparator(platform::ParentPath(platform::ExecutablePath())) +
        ".packwell-tests.lock";
    fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
      path = platform::RuntimeDirectory() + "/.packwell-tests.lock";
      fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    }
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
#endif

}  // namespace qv::testing
