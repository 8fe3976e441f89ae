// Time stamps of the polling state: the server's Last-Modified time as stored in cfg.ini.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace qv::notifier {

// The zero date-time, 1899-12-30 00:00:00.
inline constexpr platform::CivilTime kZeroDateTime{1899, 12, 30, 0, 0, 0};

// "yyyy-mm-dd hh:mm:ss", or "yyyy-mm-dd" when the time of day is midnight. Independent of any
// regional setting.
std::string FormatStamp(const platform::CivilTime& time);

// Reads a date-time written as "yyyy-m-d" or "yyyy/m/d", optionally followed by a blank and
// "h:m" or "h:m:s"; none for anything else (including impossible dates and times).
std::optional<platform::CivilTime> ParseStamp(std::string_view text);

// The stored time to compare with the server time: an empty value is the zero date-time, a
// value that reads as a date-time is rendered again, any other value is used unchanged.
std::string StoredStamp(std::string_view build_time);

}  // namespace qv::notifier
