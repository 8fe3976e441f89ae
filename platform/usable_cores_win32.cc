// Usable cores on Windows: the bits of the process's affinity mask (within its processor
// group), else what the C++ runtime reports.
#include <windows.h>

#include <bitset>
#include <thread>

#include "platform/usable_cores.h"

namespace qv::platform {

int UsableCores() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) {
    const int count =
        static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
    if (count > 0) return count;
  }
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? static_cast<int>(reported) : 1;
}

}  // namespace qv::platform
