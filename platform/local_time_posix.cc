// Local time on POSIX.
#include <time.h>

#include "platform/local_time.h"

namespace qv::platform {

// localtime_r applies the zone's rules; if it fails, the result is 1970-01-01 00:00:00.
CivilTime LocalTimeOf(int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  tm parts{};
  if (::localtime_r(&t, &parts) == nullptr) return CivilTime{1970, 1, 1, 0, 0, 0};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give 2024 and 1.
  return CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace qv::platform
