// Termination requests on Windows: a console's Ctrl+C, Ctrl+Break or close, the user logging
// off and the system shutting down, through the console control handler (which Windows calls
// on a thread of its own), and the session's end as the program's message window hears it.
// Each only sets an event that the event loop waits on.
#include "platform/termination.h"

#include "platform/termination_win32.h"
#include "platform/win32_text.h"

namespace qv::platform {
namespace win32 {

HANDLE TerminationEvent() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void RequestTermination() { ::SetEvent(TerminationEvent()); }

}  // namespace win32

namespace {

BOOL WINAPI OnControl(DWORD) {
  win32::RequestTermination();
  // Handled: the process ends on its own when the program has finished what it was writing
  // (Windows still ends it after a few seconds on logoff, shutdown or a console's close).
  return TRUE;
}

}  // namespace

void WatchTerminationRequests() {
  if (win32::TerminationEvent() == nullptr) {
    throw win32::ErrorFor(::GetLastError(), "watch termination requests", "event");
  }
  if (!::SetConsoleCtrlHandler(OnControl, TRUE)) {
    throw win32::ErrorFor(::GetLastError(), "watch termination requests", "console");
  }
}

bool TerminationRequested() {
  const HANDLE event = win32::TerminationEvent();
  return event != nullptr && ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace qv::platform
