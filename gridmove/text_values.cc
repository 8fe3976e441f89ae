/*
 * Parses texts from the host as 32-bit integers, decimal numbers and Booleans. ReadInteger scans
 * blanks, sign, hex marker and digits by hand into a 64-bit magnitude with range checks.
 * ParseNumber checks the decimal number form and notes whether any mantissa digit is non-zero.
 * ReadsAsNumber uses only the form, while ReadBoolean uses the non-zero flag before falling back
 * to the words True and False.
 */
#include "gridmove/text_values.h"

#include "gridmove/ascii.h"

namespace qv::gridmove {
namespace {

// Returns -1 for any character that is not a hex digit, which makes ReadInteger refuse the text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> ReadInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  // The one-character markers are tested first; "0x" needs a second character, so a lone "0" stays
  // decimal.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Texts such as "-", "$", "0x" or only blanks stop here, because no digit follows the prefix.
  if (i == text.size()) return std::nullopt;  // no digits
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit =
        hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checking after each digit keeps magnitude far inside 64 bits. It refuses "$100000000" while
    // still allowing leading zeros such as "00012".
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
  }
  if (hex) {
    // The digits are a 32-bit pattern; the sign negates the number that pattern stands for.
    const auto value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    // The negation is done in unsigned arithmetic: "-$10" is 0u-16, read back as -16, and
    // "-$80000000" stays INT32_MIN without overflow.
    return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
  }
  if (negative) {
    // 0x80000000 is allowed only with a minus sign and becomes INT32_MIN through int64_t.
    // "-2147483649" is refused.
    if (magnitude > 0x80000000ull) return std::nullopt;
    return static_cast<int32_t>(0 - static_cast<int64_t>(magnitude));
  }
  if (magnitude > 0x7FFFFFFFull) return std::nullopt;
  return static_cast<int32_t>(magnitude);
}

namespace {

// Parses the number form; on success tells whether any mantissa digit is not 0.
bool ParseNumber(std::string_view text, bool* non_zero) {
  size_t i = 0;
  *non_zero = false;
  const auto digits = [&](bool mantissa) {
    const size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Only mantissa digits set non_zero, so "0e10" reads as zero and false.
      if (mantissa && text[i] != '0') *non_zero = true;
    }
    return i - start;
  };
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits(true);
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits(true);
  }
  // A sign or "." with no digit around it, such as ".", is not a number.
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent marker needs at least one digit, so "1e" fails. The exponent's size is not
    // checked, so "1e-400" still counts as non-zero.
    if (digits(false) == 0) return false;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  // Unlike ReadInteger, trailing blanks are allowed before the end.
  return i == text.size();
}

}  // namespace

bool ReadsAsNumber(std::string_view text) {
  bool non_zero;
  return ParseNumber(text, &non_zero);
}

std::optional<bool> ReadBoolean(std::string_view text) {
  // A number is zero exactly when all its mantissa digits are 0, whatever its exponent.
  bool non_zero;
  if (ParseNumber(text, &non_zero)) return non_zero;
  if (EqualsIgnoringAsciiCase(text, "True")) return true;
  if (EqualsIgnoringAsciiCase(text, "False")) return false;
  return std::nullopt;
}

}  // namespace qv::gridmove
