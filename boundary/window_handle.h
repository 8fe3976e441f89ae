// The host's window handle argument: a 32-bit value that names the host's main window.
#pragma once

#include <cstdint>

namespace qv::boundary {

using WindowHandle = uint32_t;
static_assert(sizeof(WindowHandle) == 4, "a 32-bit value in both widths");

}  // namespace qv::boundary
