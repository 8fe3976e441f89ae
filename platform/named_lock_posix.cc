// Named locks on POSIX: the file RUNTIME/NAME.lock with an open file description lock (OFD)
// on its first byte. Such a lock belongs to the open file description, so two opens conflict
// even within one process, as two handles of a mutex held by different processes would; and
// it can be tested without being taken (F_OFD_GETLK), so that probing never gets in the way of
// a process taking the lock.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/named_lock.h"
#include "platform/os_error.h"
#include "platform/runtime_dir.h"

namespace qv::platform {
namespace {

class FileLock : public NamedLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock() override { ::close(fd_); }

 private:
  int fd_;
};

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string LockPath(std::string_view name) {
  if (!ValidName(name)) throw OsError("bad lock name '" + std::string(name) + "'", EINVAL);
  return RuntimeDirectory() + "/" + std::string(name) + ".lock";
}

// The whole lock: a write lock on the file's first byte.
struct flock WholeLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  lock.l_pid = 0;  // required by open file description locks
  return lock;
}

}  // namespace

std::unique_ptr<NamedLock> AcquireNamedLock(std::string_view name) {
  const std::string path = LockPath(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw LastOsError("open lock", path);
  struct flock lock = WholeLock(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return std::make_unique<FileLock>(fd);
  const int error = errno;
  ::close(fd);
  if (error == EAGAIN || error == EACCES) return nullptr;
  errno = error;
  throw LastOsError("take lock", path);
}

bool NamedLockHeld(std::string_view name) {
  try {
    const std::string path = LockPath(name);
    // No lock file means nobody ever took the lock; the probe leaves nothing behind.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct flock lock = WholeLock(F_WRLCK);
    const int result = ::fcntl(fd, F_OFD_GETLK, &lock);
    ::close(fd);
    return result == 0 && lock.l_type != F_UNLCK;
  } catch (const OsError&) {
    return false;
  }
}

}  // namespace qv::platform
