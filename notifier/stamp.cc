/*
 * Reads and writes the date-time stamps kept in cfg.ini. ParseStamp splits the date and the
 * optional time with ReadNumbers and checks each field against the calendar. FormatStamp renders a
 * CivilTime with zero padding. StoredStamp chains the two, so a readable stamp such as "2024-1-2
 * 3:4" comes back as "2024-01-02 03:04:00".
 */
#include "notifier/stamp.h"

#include <cstdio>
#include <vector>

namespace qv::notifier {
namespace {

// Splits `text` at `separators` into whole numbers; false when a part is not one.
bool ReadNumbers(std::string_view text, std::string_view separators, std::vector<int>* out) {
  out->clear();
  int value = 0;
  int digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // At most four digits per part keeps value far below int overflow; "12345" fails.
      if (++digits > 4) return false;
      value = value * 10 + (c - '0');
    } else if (separators.find(c) != std::string_view::npos && digits > 0) {
      out->push_back(value);
      value = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  // Empty text or a trailing separator, as in "2024-1-", leaves no digits and fails.
  if (digits == 0) return false;
  out->push_back(value);
  return true;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February of 2000 has 29 days, of 1900 only 28; the caller has already checked that month is
  // 1..12 before indexing.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::string FormatStamp(const platform::CivilTime& t) {
  char buffer[64];
  if (t.hour == 0 && t.minute == 0 && t.second == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.year, t.month, t.day);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
  }
  return buffer;
}

std::optional<platform::CivilTime> ParseStamp(std::string_view text) {
  const size_t blank = text.find(' ');
  const std::string_view date = text.substr(0, blank);
  std::vector<int> d;
  // A date mixing both separators, like "2024-1/2", fails under either one.
  if (!ReadNumbers(date, "-", &d) && !ReadNumbers(date, "/", &d)) return std::nullopt;
  if (d.size() != 3 || d[0] < 1 || d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > DaysIn(d[0], d[1])) {
    return std::nullopt;
  }
  platform::CivilTime t{d[0], d[1], d[2], 0, 0, 0};
  if (blank != std::string_view::npos) {
    std::vector<int> h;
    if (!ReadNumbers(text.substr(blank + 1), ":", &h) || h.size() < 2 || h.size() > 3) {
      return std::nullopt;
    }
    if (h.size() == 2) h.push_back(0);
    if (h[0] > 23 || h[1] > 59 || h[2] > 59) return std::nullopt;
    t.hour = h[0];
    t.minute = h[1];
    t.second = h[2];
  }
  return t;
}

std::string StoredStamp(std::string_view build_time) {
  if (build_time.empty()) return FormatStamp(kZeroDateTime);
  if (auto t = ParseStamp(build_time)) return FormatStamp(*t);
  return std::string(build_time);
}

}  // namespace qv::notifier
