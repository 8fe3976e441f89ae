// The POSIX file calls that write: shared by the file backends, and the one place where the
// fault-injection seam is asked before each of them. Each returns what the OS call returns,
// with errno set, whether the OS or the seam refused.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv::platform::posix {

// A file descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// open() with O_CREAT among `flags`; openat() relative to the folder `at`.
int OpenCreating(const std::string& native, int flags, mode_t mode);
int OpenCreatingAt(int at, const std::string& native, int flags, mode_t mode);
// mkdir(); mkdirat() relative to the folder `at`.
int MakeFolder(const std::string& native, mode_t mode);
int MakeFolderAt(int at, const std::string& native, mode_t mode);
// Writes all of `size` bytes, going on after short writes and interruptions. False with errno
// set when a write failed.
bool WriteAll(int fd, const char* data, size_t size);
// pwrite() of all of `size` bytes at `offset`. False with errno set when it failed.
bool WriteAllAt(int fd, const char* data, size_t size, off_t offset);
// copy_file_range() between two descriptors at their positions.
ssize_t CopyRange(int in, int out, size_t length);
// fsync() of a file.
int SyncFile(int fd);
// Forces the folder holding `native_file` to the disk, so that a rename or a new name in it
// survives a crash. File systems that cannot sync a folder count as done.
int SyncFolderOf(const std::string& native_file);
// rename(), replacing an existing file; renameat() of two names of the folder `at`.
int Rename(const std::string& from, const std::string& to);
int RenameAt(int at, const std::string& from, const std::string& to);
// Gives `from` the name `to` only when nothing has that name yet (EEXIST otherwise).
int RenameNoReplace(const std::string& from, const std::string& to);
int RenameNoReplaceAt(int at, const std::string& from, const std::string& to);
// fsync() of a folder; file systems that cannot sync a folder count as done.
int SyncFolder(int folder);

}  // namespace qv::platform::posix
