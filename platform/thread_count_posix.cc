// The process's threads on Linux: the entries of /proc/self/task.
#include <dirent.h>

#include <cstring>

#include "platform/thread_count.h"

namespace qv::platform {

size_t ThreadsOfThisProcess() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  size_t count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  }
  ::closedir(tasks);
  return count;
}

}  // namespace qv::platform
