/*
 * Counts the CPUs in this process's scheduling affinity set, falling back to
 * std::thread::hardware_concurrency, and finally to 1.
 */
#include "platform/usable_cores.h"

#include <sched.h>

#include <thread>

namespace qv::platform {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? static_cast<int>(reported) : 1;
}

}  // namespace qv::platform
