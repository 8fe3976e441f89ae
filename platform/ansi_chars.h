// Walking ANSI (CP936) text by characters. A byte of 0x81 to 0xFE starts a double-byte
// character and takes the next byte with it; that second byte runs from 0x40 to 0xFE, so it can
// equal '\\', '|', '[', ']', '^', '_', '`', '{', '}', '~', '@' or an ASCII letter. Every search,
// split, trim, case fold or comparison of ASCII characters in text that may hold CP936 goes
// through these functions, so that no double-byte character is ever cut in two or taken for
// the ASCII character its second byte looks like.
//
// Positions are byte offsets. A position passed in ("from") must be the start of a character;
// positions returned always are. A lead byte at the very end of a text (a broken character)
// counts as a character of its own. Searched-for characters must be ASCII (below 0x80).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// True for the first byte of a double-byte character.
constexpr bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The length (1 or 2) of the character that starts at `at` (which is below text.size()).
constexpr size_t CharLength(std::string_view text, size_t at) {
  return IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// The start of the character after the one that starts at `at`.
constexpr size_t NextChar(std::string_view text, size_t at) { return at + CharLength(text, at); }

// The first ASCII character `c` at or after `from`, or npos.
size_t FindChar(std::string_view text, char c, size_t from = 0);
// The first character at or after `from` that is one of the ASCII characters of `set`, or npos.
size_t FindAnyChar(std::string_view text, std::string_view set, size_t from = 0);
// The last ASCII character `c`, or npos.
size_t FindLastChar(std::string_view text, char c);
// The last character that is one of the ASCII characters of `set`, or npos.
size_t FindLastAnyChar(std::string_view text, std::string_view set);
// The first place at or after `from` where `needle` starts at a character start, or npos.
// An empty needle is found at `from`.
size_t FindText(std::string_view text, std::string_view needle, size_t from = 0);

// The longest start of `text` of at most `max_bytes` bytes that ends between two characters.
std::string_view CutToWholeChars(std::string_view text, size_t max_bytes);

// True when `at` starts a character of `text` (text.size() counts as one).
bool IsCharStart(std::string_view text, size_t at);
// True when the last byte of `text` opens a double-byte character whose second byte is missing.
bool EndsInsideChar(std::string_view text);
// True when the last character of `text` is the ASCII character `c`.
bool EndsWithChar(std::string_view text, char c);
// True when the last character of `text` is one of the ASCII characters of `set`.
bool EndsWithAnyChar(std::string_view text, std::string_view set);

// The pieces of `text` between the ASCII characters `sep` (n separators give n + 1 pieces;
// an empty text gives one empty piece). The pieces point into `text`.
std::vector<std::string_view> SplitChars(std::string_view text, char sep);

// `text` without the characters of `set` (ASCII) at its end / at both ends.
std::string_view TrimEndChars(std::string_view text, std::string_view set);
std::string_view TrimChars(std::string_view text, std::string_view set);
// `text` without blanks and control characters (bytes up to ' ') at both ends. Such bytes are
// never the second byte of a character.
std::string_view TrimBlanks(std::string_view text);

// Separators of paths: '/' and '\\', wherever the text came from.
inline constexpr std::string_view kPathSeparators = "/\\";
// The last '/' or '\\', or npos.
inline size_t FindLastSeparator(std::string_view path) {
  return FindLastAnyChar(path, kPathSeparators);
}
// True when the last character of `path` is '/' or '\\'.
inline bool EndsWithSeparator(std::string_view path) {
  return EndsWithAnyChar(path, kPathSeparators);
}

// `text` with every ASCII character `from` replaced by the ASCII character `to`.
std::string ReplaceChar(std::string_view text, char from, char to);

// `text` with its ASCII letters lowered / raised; double-byte characters are kept as they are.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
// Equality without regard to the case of ASCII letters (double-byte characters compare as
// they are).
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
// True when `text` starts / ends with `affix`, ASCII letters compared without case, and the
// match takes whole characters.
bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix);
bool EndsWithAsciiNoCase(std::string_view text, std::string_view suffix);

}  // namespace qv::platform
