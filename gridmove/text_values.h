// Reading the numbers and Booleans that the host sends as texts in row values.
//
// Integer: a 32-bit signed number. Leading blanks and one sign ("+" or "-") are allowed;
// "$", "x", "X", "0x" or "0X" introduces hexadecimal digits (up to 8, read as the 32-bit
// two's-complement pattern, so "$FFFFFFFF" is -1); decimal digits must fit the 32-bit range.
// Nothing may follow the digits, and a text without digits is not an integer.
//
// Number: optional blanks, optional sign, decimal digits with at most one "." and at least one
// digit, an optional exponent ("E" or "e", optional sign, digits), optional trailing blanks.
//
// Boolean: a number is true unless it is 0; otherwise "True" or "False" in any letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::gridmove {

std::optional<int32_t> ReadInteger(std::string_view text);
bool ReadsAsNumber(std::string_view text);
std::optional<bool> ReadBoolean(std::string_view text);

}  // namespace qv::gridmove
