// How many threads this process has now: what shows that a call's worker threads are gone.
#pragma once

#include <cstddef>

namespace qv::platform {

// The threads of this process at this moment (0 when the OS cannot tell).
size_t ThreadsOfThisProcess();

}  // namespace qv::platform
