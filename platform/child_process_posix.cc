// Child processes on POSIX: posix_spawnp and waitpid.
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/child_process.h"
#include "platform/os_error.h"

extern char** environ;

namespace qv::platform {

int RunAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) throw OsError("run: no program given", EINVAL);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns its error code instead of setting errno, so the code is stored in errno
  // before LastOsError is thrown.
  const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) {
    errno = error;
    throw LastOsError("run", argv[0]);
  }
  int status = 0;
  // A signal can interrupt waitpid with EINTR; the wait is retried so the child's status is not
  // lost.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw LastOsError("wait for", argv[0]);
  }
  // For example, a child killed by SIGKILL (9) yields 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace qv::platform
