// ASCII letter-case helpers for names and keywords; bytes of 80h and above are never letters,
// so CP936 text passes through unchanged.
#pragma once

#include <string_view>

namespace qv::gridmove {

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace qv::gridmove
