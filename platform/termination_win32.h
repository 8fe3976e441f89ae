// Inside the platform library on Windows: the event that termination requests set, for the
// event loop to wait on, and the request itself for the windows that hear of a session's end.
#pragma once

#include <windows.h>

namespace qv::platform::win32 {

// A manual-reset event, set once a request has arrived; never closed.
HANDLE TerminationEvent();
// Records a request (the same as a console's close or the session's end).
void RequestTermination();

}  // namespace qv::platform::win32
