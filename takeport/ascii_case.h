// Comparing names and switches of ASCII or UTF-8 text (the database's own names, connection
// keys) without regard to the case of Latin letters; every other byte compares as it is. In
// UTF-8 no byte of a multi-byte character is below 0x80, so bytes can be folded one by one.
// ANSI (CP936) text, whose second bytes can be letters, is compared with
// platform::EqualsAsciiNoCase instead.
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
