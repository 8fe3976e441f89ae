// Comparing names and switches without regard to the case of Latin letters; every other byte,
// double-byte characters included, compares as it is.
#pragma once

#include <string_view>

namespace qv::takeport {

constexpr char LowerLatin(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerLatin(a[i]) != LowerLatin(b[i])) return false;
  }
  return true;
}

}  // namespace qv::takeport
