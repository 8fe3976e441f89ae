// A display on POSIX: the environment names one; only then is opening it worth a try.
#include <cstdlib>

#include "platform/ui_backends.h"

namespace qv::platform::ui {

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace qv::platform::ui
