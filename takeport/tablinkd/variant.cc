// Automation values and their standard coercions.
#include "takeport/tablinkd/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/code_page.h"
#include "takeport/tablinkd/exception.h"

namespace qv::tablinkd {
namespace {

// Each char becomes one UTF-16 unit, which is right only for ASCII; every caller passes ASCII
// number or date text.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Up to `digits` significant digits, shortest form, exponent in capitals ("1E+20").
std::string General(double v, int digits) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general,
                                 digits);
  // When to_chars fails, the result is an empty string rather than a partial number.
  std::string s(buffer, ec == std::errc() ? end : buffer);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  return s;
}

// Example: 15000 gives "1.5"; 10050 gives "1.005", because %04u keeps the zeros after the point;
// -12345 gives "-1.2345".
std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // The magnitude is taken in unsigned arithmetic so that INT64_MIN negates to 2^63 without signed
  // overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : scaled;
  std::string s = std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string f(digits);
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return negative ? "-" + s : s;
}

std::string DateText(double days) {
  CivilDate date;
  // Non-finite days and days outside the years 100 to 9999 throw through Failure.
  if (!DateToCivil(days, &date)) throw Failure("日期超出范围");
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  std::string s = buffer;
  // The time of day, when there is one, in whole seconds.
  const double fraction = std::fabs(days - std::trunc(days));
  // The % 86400 makes a fraction that rounds to a full day print no time, and the date is not
  // moved on. Example: 1.5 gives 43200, " 12:00:00". For -1.25 the date is 1899-12-29 and fabs
  // makes the time 06:00:00, matching how CivilToDate builds negative dates.
  const long seconds = std::lround(fraction * 86400.0) % 86400;
  if (seconds != 0) {
    std::snprintf(buffer, sizeof buffer, " %02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    s += buffer;
  }
  return s;
}

CException TypeMismatch() { return Failure("类型不匹配"); }

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls last.
  y -= m <= 2;
  // This is floor division for negative years: y = -1 gives (-400)/400 = -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The day of the year counts from 1 March = 0; (153 * month + 2) / 5 gives the start of each
  // month from March: 0, 31, 61, and so on.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Each 400-year era has 146097 days. Trace for 1970-01-01: y = 1969, era 4, yoe 369, doy 306,
  // doe 135080; then 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  // This is the floor division of DaysFromCivil, for day counts before the shifted origin.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections keep the last day of an era in year 399: doe 146096 gives (146096 - 100 + 4 -
  // 1) / 365 = 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp is the month counted from March = 0. The day, month and year lines below undo the shift,
  // moving January and February into the next year.
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

// 1899-12-30, day 0 of automation dates, counted from 1970-01-01.
constexpr int64_t kDateEpoch = -25569;

}  // namespace

// Every error message in this file goes through here, passing UTF-8 text through platform::Ansi
// before it becomes a CException.
CException Failure(std::string_view utf8_message) {
  return CException(platform::Ansi(utf8_message));
}

Variant Variant::Null() {
  Variant v;
  v.vt_ = kVtNull;
  return v;
}

// Only integer_ is set. The readers of the value must pick its field by the tag.
Variant Variant::Signed(uint16_t vt, int64_t value) {
  Variant v;
  v.vt_ = vt;
  v.integer_ = value;
  return v;
}

Variant Variant::Unsigned(uint16_t vt, uint64_t value) {
  Variant v;
  v.vt_ = vt;
  v.unsigned_ = value;
  return v;
}

// The float is widened into real_; CoerceToString prints R4 at 7 digits, so 0.1f reads "0.1"
// rather than "0.100000001490116".
Variant Variant::Float(float value) {
  Variant v;
  v.vt_ = kVtR4;
  v.real_ = value;
  return v;
}

Variant Variant::Double(double value) {
  Variant v;
  v.vt_ = kVtR8;
  v.real_ = value;
  return v;
}

// clear() keeps the capacity of the buffers. has_text_ = true with an empty text_ returns to the
// default string state, so text() never converts a stale utf8_.
void Variant::AssignDouble(double value) {
  vt_ = kVtR8;
  integer_ = 0;
  unsigned_ = 0;
  real_ = value;
  text_.clear();
  has_text_ = true;
  utf8_.clear();
  has_utf8_ = false;
  same_through_ansi_ = false;
  bytes_.clear();
}

Variant Variant::Currency(int64_t scaled) { return Signed(kVtCy, scaled); }

Variant Variant::Date(double days) {
  Variant v;
  v.vt_ = kVtDate;
  v.real_ = days;
  return v;
}

// True is stored as -1, so both coercions give -1 for it.
Variant Variant::Bool(bool value) { return Signed(kVtBool, value ? -1 : 0); }

Variant Variant::Error(int32_t code) { return Signed(kVtError, code); }

Variant Variant::String(std::u16string text) {
  Variant v;
  v.vt_ = kVtBstr;
  v.text_ = std::move(text);
  return v;
}

Variant Variant::FromAnsi(std::string_view ansi) {
  Variant v;
  v.AssignAnsi(ansi);
  return v;
}

// The conversion writes into utf8_, reusing its capacity, before any tag changes. If it fails, the
// whole value is reset to empty, so a half-filled utf8_ never stands under the old tag.
void Variant::AssignAnsi(std::string_view ansi) {
  try {
    platform::AnsiToUtf8(ansi, &utf8_);
  } catch (const platform::CodePageError&) {
    *this = Variant();
    throw Failure("文本不是有效的 GBK 编码");
  }
  vt_ = kVtBstr;
  has_utf8_ = true;
  // has_text_ = false makes text() rebuild text_ from the new utf8_.
  has_text_ = false;
  same_through_ansi_ = false;
}

Variant Variant::FromUtf8(std::string_view utf8) {
  Variant v;
  v.AssignUtf8(utf8);
  return v;
}

void Variant::AssignUtf8(std::string_view utf8) {
  const platform::Utf8Check check = platform::CheckUtf8(utf8);
  if (check == platform::Utf8Check::kNotUtf8) {
    platform::Utf8ToUtf16(utf8);  // throws the converter's error
  }
  // Only the kSameThroughAnsi result of the check sets the flag; any other accepted text gets
  // false.
  AssignKnownUtf8(utf8, check == platform::Utf8Check::kSameThroughAnsi);
}

void Variant::AssignKnownUtf8(std::string_view utf8, bool same_through_ansi) {
  vt_ = kVtBstr;
  utf8_ = utf8;
  has_utf8_ = true;
  has_text_ = false;
  same_through_ansi_ = same_through_ansi;
}

void Variant::AssignAnsiForm(const Variant& text) {
  // For a self-assignment, the source is copied first, because the branches below write utf8_
  // while reading text.utf8_.
  if (&text == this && has_utf8_ && same_through_ansi_) return;  // already its ANSI form
  if (&text == this) {
    const Variant copy = text;
    AssignAnsiForm(copy);
    return;
  }
  if (!text.has_utf8_) {
    // Text kept only as UTF-16 goes through AnsiLossy, so each unit without an ANSI form becomes
    // '?' before it is converted back.
    AssignAnsi(text.AnsiLossy());
    return;
  }
  if (text.same_through_ansi_) {
    utf8_ = text.utf8_;
  } else {
    // The text was checked when it was made, so this cannot fail.
    platform::Utf8ThroughAnsi(text.utf8_, &utf8_);
  }
  vt_ = kVtBstr;
  has_utf8_ = true;
  has_text_ = false;
  // The flag carries over unchanged from the source text.
  same_through_ansi_ = text.same_through_ansi_;
}

const std::u16string& Variant::text() const {
  if (!has_text_) {
    // text_ and has_text_ are mutable so that this const reader can cache the converted form.
    text_ = platform::Utf8ToUtf16(utf8_);  // valid: checked when made
    has_text_ = true;
  }
  return text_;
}

// The returned view stays valid only while this value, or `storage`, is left unchanged. A
// non-string value has an empty text_ and gives "".
std::string_view Variant::Utf8(std::string* storage) const {
  if (has_utf8_) return utf8_;
  *storage = platform::Utf16ToUtf8(text_);
  return *storage;
}

std::string Variant::AnsiLossy() const {
  if (has_utf8_ &&
      std::all_of(utf8_.begin(), utf8_.end(), [](char c) { return (c & 0x80) == 0; })) {
    return utf8_;  // ASCII, the same in ANSI (names and codes, mostly)
  }
  return has_utf8_ ? platform::Utf8ToAnsiLossy(utf8_) : platform::Utf16ToAnsiLossy(text_);
}

Variant Variant::Bytes(std::string bytes) {
  Variant v;
  v.vt_ = kVtArrayOfUi1;
  v.bytes_ = std::move(bytes);
  return v;
}

// Null, error, byte-array and any other tags throw. Example: Cy 12345 gives "1.2345".
std::u16string Variant::CoerceToString() const {
  switch (vt_) {
    case kVtEmpty: return u"";
    case kVtBstr: return text();
    case kVtI1: case kVtI2: case kVtI4: case kVtI8: case kVtInt: case kVtBool:
      return Widen(std::to_string(integer_));
    case kVtUi1: case kVtUi2: case kVtUi4: case kVtUi8: case kVtUint:
      return Widen(std::to_string(unsigned_));
    case kVtR4: return Widen(General(real_, 7));
    case kVtR8: return Widen(General(real_, 15));
    case kVtCy: return Widen(CurrencyText(integer_));
    case kVtDate: return Widen(DateText(real_));
    default: throw TypeMismatch();
  }
}

double Variant::CoerceToDouble() const {
  switch (vt_) {
    case kVtEmpty: return 0;
    case kVtI1: case kVtI2: case kVtI4: case kVtI8: case kVtInt: case kVtBool:
      return static_cast<double>(integer_);
    case kVtUi1: case kVtUi2: case kVtUi4: case kVtUi8: case kVtUint:
      return static_cast<double>(unsigned_);
    case kVtR4: case kVtR8: case kVtDate: return real_;
    // Example: 12345 gives 1.2345.
    case kVtCy: return static_cast<double>(integer_) / 10000.0;
    case kVtBstr: {
      // The whole text must be a number, blanks around it aside.
      std::string s = AnsiLossy();
      const size_t first = s.find_first_not_of(" \t");
      const size_t last = s.find_last_not_of(" \t");
      // Empty or all-blank text throws.
      if (first == std::string::npos) throw TypeMismatch();
      s = s.substr(first, last - first + 1);
      // from_chars does not accept a leading '+', so it is stepped over: " +2.5 " reads 2.5.
      const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
      double value = 0;
      auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
      // Any trailing text fails: "12abc" stops at 'a' and throws.
      if (ec != std::errc() || end != s.data() + s.size()) throw TypeMismatch();
      return value;
    }
    default: throw TypeMismatch();
  }
}

bool DateToCivil(double days, CivilDate* out) {
  if (!std::isfinite(days)) return false;
  // The whole part counts days from the epoch in both directions; the fraction is the time.
  const double whole = std::trunc(days);
  if (whole < -657434.0 || whole > 2958465.0) return false;  // 0100-01-01 .. 9999-12-31
  // Adding kDateEpoch turns automation days into days since 1970. Example: days 2 gives
  // 1900-01-01.
  CivilFromDays(static_cast<int64_t>(whole) + kDateEpoch, &out->year, &out->month, &out->day);
  return true;
}

double CivilToDate(int year, int month, int day, int seconds_of_day) {
  const double days = static_cast<double>(DaysFromCivil(year, month, day) - kDateEpoch);
  const double time = seconds_of_day / 86400.0;
  // Before the epoch, the time is subtracted so that it adds to the magnitude: 1899-12-29 at 06:00
  // gives -1 - 0.25 = -1.25.
  return days >= 0 ? days + time : days - time;
}

}  // namespace qv::tablinkd
