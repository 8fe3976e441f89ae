// Named locks on POSIX: the file RUNTIME/NAME.lock held with flock(). A flock belongs to the
// open file description, so two opens conflict even within one process, as two handles of a
// mutex held by different processes would.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/named_lock.h"
#include "platform/os_error.h"
#include "platform/runtime_dir.h"

namespace qv::platform {
namespace {

class FlockLock : public NamedLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { ::close(fd_); }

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

// Opens the lock file and tries to take it. Returns the descriptor holding the lock, or -1
// when someone else holds it.
int TryLock(std::string_view name) {
  if (!ValidName(name)) throw OsError("bad lock name '" + std::string(name) + "'", EINVAL);
  const std::string path = RuntimeDirectory() + "/" + std::string(name) + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw LastOsError("open lock", path);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return -1;
  errno = error;
  throw LastOsError("take lock", path);
}

}  // namespace

std::unique_ptr<NamedLock> AcquireNamedLock(std::string_view name) {
  const int fd = TryLock(name);
  if (fd < 0) return nullptr;
  return std::make_unique<FlockLock>(fd);
}

bool NamedLockHeld(std::string_view name) {
  try {
    const int fd = TryLock(name);
    if (fd < 0) return true;
    ::close(fd);
    return false;
  } catch (const OsError&) {
    return false;
  }
}

}  // namespace qv::platform
