// Calendar date and time of day in the computer's time zone.
#pragma once

#include <cstdint>

namespace qv::platform {

struct CivilTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  bool operator==(const CivilTime&) const = default;
};

// The local date and time of a moment given as seconds since 1970-01-01 UTC.
CivilTime LocalTimeOf(int64_t unix_seconds);

}  // namespace qv::platform
