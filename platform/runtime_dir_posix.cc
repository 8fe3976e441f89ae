// The runtime folder on POSIX.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/os_error.h"
#include "platform/runtime_dir.h"

namespace qv::platform {

std::string RuntimeDirectory() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
    std::string dir = xdg;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  const std::string dir = "/tmp/qv-runtime-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw LastOsError("create runtime folder", dir);
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) throw LastOsError("inspect runtime folder", dir);
  // Another user could have made the folder first, to watch or take over our locks and sockets.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
    throw OsError("runtime folder '" + dir + "' is not private to this user", EACCES);
  }
  return dir;
}

}  // namespace qv::platform
