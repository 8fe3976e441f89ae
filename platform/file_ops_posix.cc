// Counted POSIX file calls: each asks the fault-injection seam first.
#include "platform/file_ops_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/files.h"

namespace qv::platform::posix {
namespace {

// True (errno set) when the seam makes this operation fail.
bool Refused(FileOp op) {
  const int error = InjectedFault(op);
  if (error == 0) return false;
  // errno is set as the OS call would set it, so callers handle an injected fault and a real
  // failure alike.
  errno = error;
  return true;
}

}  // namespace

// Only a non-negative descriptor is closed; Release hands ownership out by leaving -1 behind.
Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenCreating(const std::string& native, int flags, mode_t mode) {
  return OpenCreatingAt(AT_FDCWD, native, flags, mode);
}

int OpenCreatingAt(int at, const std::string& native, int flags, mode_t mode) {
  // The seam is asked before every create, even when the file already exists and nothing new would
  // be made.
  if (Refused(FileOp::kCreate)) return -1;
  return ::openat(at, native.c_str(), flags | O_CREAT, mode);
}

int MakeFolder(const std::string& native, mode_t mode) {
  return MakeFolderAt(AT_FDCWD, native, mode);
}

int MakeFolderAt(int at, const std::string& native, mode_t mode) {
  if (Refused(FileOp::kCreate)) return -1;
  return ::mkdirat(at, native.c_str(), mode);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // The seam counts each write attempt, so a short write or an EINTR retry counts again: one
    // WriteAll call can use several of the armed write numbers.
    if (Refused(FileOp::kWrite)) return false;
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    if (Refused(FileOp::kWrite)) return false;
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

ssize_t CopyRange(int in, int out, size_t length) {
  // One count per call, whatever the length; the return value is the number of bytes copied, which
  // can be fewer than `length`.
  if (Refused(FileOp::kWrite)) return -1;
  return ::copy_file_range(in, nullptr, out, nullptr, length, 0);
}

int SyncFile(int fd) {
  if (Refused(FileOp::kSync)) return -1;
  // fsync is retried when a signal interrupts it; any other error returns -1 with errno set.
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

int SyncFolderOf(const std::string& native_file) {
  if (Refused(FileOp::kSync)) return -1;
  const std::string parent = ParentPath(native_file);
  // A bare file name has no parent part, so the current folder is synced instead.
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return -1;
  // EINVAL and EROFS, the answers of file systems that cannot sync a folder, count as success.
  if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != EROFS) return -1;
  return 0;
}

int SyncFolder(int folder) {
  if (Refused(FileOp::kSync)) return -1;
  if (::fsync(folder) != 0 && errno != EINVAL && errno != EROFS) return -1;
  return 0;
}

int Rename(const std::string& from, const std::string& to) { return RenameAt(AT_FDCWD, from, to); }

int RenameAt(int at, const std::string& from, const std::string& to) {
  if (Refused(FileOp::kRename)) return -1;
  return ::renameat(at, from.c_str(), at, to.c_str());
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(AT_FDCWD, from, to);
}

int RenameNoReplaceAt(int at, const std::string& from, const std::string& to) {
  if (Refused(FileOp::kRename)) return -1;
  if (::renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Any other error, EEXIST among them, returns -1 with errno set.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a hard link refuses an existing name too.
  if (::linkat(at, from.c_str(), at, to.c_str(), 0) != 0) return -1;
  ::unlinkat(at, from.c_str(), 0);
  // The new name exists once the hard link is made, so this counts as success.
  return 0;
}

}  // namespace qv::platform::posix
