// A display on Windows: the process's window station is the interactive one (a service runs
// on one that nobody sees, where a window would wait for a click that never comes).
#include <windows.h>

#include "platform/ui_backends.h"

namespace qv::platform::ui {

bool DisplayAvailable() {
  HWINSTA station = ::GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  if (station == nullptr ||
      !::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
    return false;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace qv::platform::ui
