// Value conversions of the export.
#include "takeport/value_conversions.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/code_page.h"
#include "takeport/tablinkd/exception.h"

namespace qv::takeport {

using tablinkd::Variant;

std::string VariantToText(const Variant& value) {
  switch (value.vt()) {
    case tablinkd::kVtEmpty:
    case tablinkd::kVtNull:
    case tablinkd::kVtError:
      return "";
    case tablinkd::kVtDate: {
      tablinkd::CivilDate date;
      if (!tablinkd::DateToCivil(value.real(), &date)) throw tablinkd::Failure("日期超出范围");
      char text[16];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
      return text;
    }
    case tablinkd::kVtBstr:
      return value.AnsiLossy();
    default:
      return platform::Utf16ToAnsiLossy(value.CoerceToString());
  }
}

void StoredText(const Variant& value, Variant* stored) {
  if (value.vt() == tablinkd::kVtBstr) {
    stored->AssignAnsiForm(value);
  } else {
    stored->AssignAnsi(VariantToText(value));
  }
}

namespace {

double Number(const Variant& value) {
  switch (value.vt()) {
    case tablinkd::kVtEmpty:
    case tablinkd::kVtNull:
      return 0;
    case tablinkd::kVtI2: case tablinkd::kVtI4: case tablinkd::kVtI1:
      return static_cast<double>(value.integer());
    case tablinkd::kVtUi1: case tablinkd::kVtUi2: case tablinkd::kVtUi4:
      return static_cast<double>(value.unsigned_integer());
    case tablinkd::kVtR4: case tablinkd::kVtR8:
      return value.real();
    case tablinkd::kVtBstr:
      return LeadingNumber(VariantToText(value));
    case tablinkd::kVtError:
      return -1;
    case tablinkd::kVtBool:
      return value.integer() != 0 ? -1 : 0;
    default:
      return value.CoerceToDouble();
  }
}

}  // namespace

double VariantToNumber(const Variant& value) {
  // A quantity is always a finite number: infinity and not-a-number give 0.
  const double number = Number(value);
  return std::isfinite(number) ? number : 0;
}

namespace {

// Ten to the powers 0 to 15, each exact as a double.
constexpr double kPowersOfTen[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A text of nothing but up to 15 digits with at most one decimal point ("125", "12.25"), the
// form quantities are nearly always written in: its digits as a whole number and the power of
// ten to divide by are both exact doubles, so one division gives the correctly rounded value,
// which is what reading the text gives. False for any other text.
bool PlainDecimal(std::string_view text, double* value) {
  uint64_t digits = 0;
  int count = 0;
  int decimals = -1;  // no decimal point yet
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      ++count;
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
    if (count > 15) return false;
  }
  if (count == 0) return false;
  *value = static_cast<double>(digits) / kPowersOfTen[decimals > 0 ? decimals : 0];
  return true;
}

}  // namespace

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0;  // a second sign
  double plain;
  if (PlainDecimal(text.substr(i), &plain)) return negative ? -plain : plain;
  // A decimal number starts with a digit, or a point and a digit; words such as "inf" and
  // "nan", which from_chars would read, are no number here.
  auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  if (!digit(i) && !(i < text.size() && text[i] == '.' && digit(i + 1))) return 0;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  double value = 0;
  // Read as decimal only: "0x1A" is the number 0 followed by other text. A number too large
  // for a double gives 0 as well, and one too small gives 0 as its nearest value.
  if (std::from_chars(begin, end, value, std::chars_format::general).ec != std::errc() ||
      !std::isfinite(value)) {
    value = 0;
  }
  return negative ? -value : value;
}

namespace {

// A number, in magnitude, rounded to a whole number when its rounding cannot depend on the
// error of how it was computed (below 2^40 that error is under 2^-14); false when it might.
bool RoundedClearly(double magnitude, double* whole) {
  if (!(magnitude < 0x1p40)) return false;
  constexpr double kRound = 0x1.8p52;  // adding and taking it off rounds to a whole number
  *whole = (magnitude + kRound) - kRound;
  return std::fabs(magnitude - *whole) < 0.5 - 0x1p-11;
}

// Six significant digits of a number written without an exponent, as "%g" writes numbers
// from 0.0001 up to 999999.5; false for the rest and for a digit that rounding leaves in doubt.
bool SixDigitsFixed(double value, std::string* text) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e6)) return false;
  // The exponent: the six digits of the rounded number are 100000 to 999999.
  int exponent = 5;
  // Ten to the power e, from e = -4 up, each the double nearest to it (as dividing by 1e4
  // gives it).
  static constexpr double kTens[] = {1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5};
  while (exponent > -4 && magnitude < kTens[exponent + 4]) --exponent;
  double digits = 0;
  for (int tries = 0; tries < 2; ++tries) {
    if (!RoundedClearly(magnitude * kPowersOfTen[5 - exponent], &digits)) return false;
    if (digits >= 1e6 && exponent < 5) {
      ++exponent;
    } else if (digits < 1e5 && exponent > -4) {
      --exponent;
    } else {
      break;
    }
  }
  if (digits < 1e5 || digits >= 1e6) return false;
  char six[7];
  auto n = static_cast<uint32_t>(digits);
  for (int i = 5; i >= 0; --i, n /= 10) six[i] = static_cast<char>('0' + n % 10);
  int last = 5;  // the last digit kept: trailing zeros after the decimal mark go
  while (last > exponent && last > 0 && six[last] == '0') --last;
  text->clear();
  if (value < 0) *text += '-';
  if (exponent < 0) {
    *text += "0.";
    text->append(static_cast<size_t>(-exponent - 1), '0');
    text->append(six, static_cast<size_t>(last + 1));
  } else {
    text->append(six, static_cast<size_t>(exponent + 1));
    if (last > exponent) {
      *text += '.';
      text->append(six + exponent + 1, static_cast<size_t>(last - exponent));
    }
  }
  return true;
}

}  // namespace

std::string SixSignificantDigits(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string fixed;
  if (SixDigitsFixed(value, &fixed)) return fixed;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::general, 6);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

double RoundedToSixDecimals(double value) {
  if (!std::isfinite(value)) return value;
  // A quantity of ordinary size, scaled to millionths, is nearly always far enough from half a
  // millionth that the rounding error of the scaling cannot change the whole number it rounds
  // to; and the double nearest that number of millionths (one correctly rounded division) is
  // what reading its text gives. Only the rest is written out and read back.
  constexpr double kMillion = 1e6;
  const double scaled = value * kMillion;
  double whole;
  if (RoundedClearly(std::fabs(scaled), &whole)) return std::copysign(whole, scaled) / kMillion;
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::fixed, 6);
  if (ec != std::errc()) return value;
  double rounded = value;
  std::from_chars(buffer, end, rounded);
  return rounded;
}

}  // namespace qv::takeport
