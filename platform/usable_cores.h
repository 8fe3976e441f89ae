// How many processor cores this process may run on, for sizing a crew of worker threads.
#pragma once

namespace qv::platform {

// The cores the process is allowed to use (its affinity mask where the OS has one, else the
// cores the C++ runtime reports); at least 1.
int UsableCores();

}  // namespace qv::platform
