// The host's window handle argument: a 32-bit value that names the host's main window.
#pragma once

#include <cstdint>

namespace qv::boundary {

using WindowHandle = uint32_t;

}  // namespace qv::boundary
