// Local time on Windows, through the C runtime's time-zone rules.
#include <time.h>

#include "platform/local_time.h"

namespace qv::platform {

CivilTime LocalTimeOf(int64_t unix_seconds) {
  const __time64_t t = unix_seconds;
  tm parts{};
  if (::_localtime64_s(&parts, &t) != 0) return CivilTime{1970, 1, 1, 0, 0, 0};
  return CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace qv::platform
