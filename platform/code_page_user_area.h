// The user-defined areas of the ANSI code page (CP936): three blocks of double-byte codes that
// the system's code page accepts and maps, in order, onto the private-use characters
// U+E000 .. U+E765, although the C library's converter refuses them:
//
//   AAA1 .. AFFE  (lead AA-AF, trail A1-FE)          U+E000 .. U+E233
//   F8A1 .. FEFE  (lead F8-FE, trail A1-FE)          U+E234 .. U+E4C5
//   A140 .. A7A0  (lead A1-A7, trail 40-7E, 80-A0)   U+E4C6 .. U+E765
//
// The conversions in code_page.h go through these two functions for exactly these codes.
#pragma once

#include <cstdint>

namespace qv::platform {

inline constexpr char16_t kUserAreaFirst = 0xE000;
inline constexpr char16_t kUserAreaLast = 0xE765;

// The private-use character of a double-byte code, when the code lies in a user-defined area.
bool UserAreaToUnicode(uint8_t lead, uint8_t trail, char16_t* out);
// The double-byte code of a private-use character in U+E000 .. U+E765.
bool UnicodeToUserArea(char16_t ch, uint8_t* lead, uint8_t* trail);

}  // namespace qv::platform
