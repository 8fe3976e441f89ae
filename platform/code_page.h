// Code-page conversion between the system's 8-bit ANSI text (CP936, a superset of GB2312),
// UTF-8 and UTF-16. Components keep every 8-bit text in CP936; these functions are the only
// place where text changes encoding, at the edges (paths, screen, databases, streamed values).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::platform {

// Input that is not valid in its claimed encoding. Carries the byte offset of the first
// offending unit.
class CodePageError : public std::runtime_error {
 public:
  CodePageError(const std::string& what, size_t offset)
      : std::runtime_error(what), offset_(offset) {}
  size_t offset() const { return offset_; }

 private:
  size_t offset_;
};

// Strict conversions: throw CodePageError on input that is not valid in the source encoding
// or has no form in the target encoding. Never crash or loop on any byte sequence.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Lenient forms for text that is only shown to a person: every unconvertible unit becomes '?'.
std::string AnsiToUtf8Lossy(std::string_view ansi);
std::string Utf16ToAnsiLossy(std::u16string_view utf16);
// The same as Utf16ToAnsiLossy(Utf8ToUtf16(utf8)), without the UTF-16 text in between: a
// character without an ANSI form becomes one '?' per UTF-16 unit. Throws like Utf8ToUtf16 when
// the text is not UTF-8.
std::string Utf8ToAnsiLossy(std::string_view utf8);

// AnsiToUtf8 into a string the caller keeps, reusing its storage: for a long run of short
// texts. Throws as AnsiToUtf8 does.
void AnsiToUtf8(std::string_view ansi, std::string* utf8);

// What the ANSI form of UTF-8 text reads back as: AnsiToUtf8(Utf8ToAnsiLossy(utf8)), into a
// string the caller keeps, without the ANSI text in between. Throws like Utf8ToAnsiLossy.
void Utf8ThroughAnsi(std::string_view utf8, std::string* out);

// True when Utf8ToUtf16 accepts the text.
bool IsUtf8(std::string_view text);

// What IsUtf8 says of a text and, for UTF-8, whether Utf8ThroughAnsi gives it back unchanged
// (every character has an ANSI form that reads back as that character), in one pass: so that
// text read in bulk is checked once and need not go through ANSI when it would come back as it
// is. kUtf8 may be said of a text that would come back unchanged; never the other way round.
enum class Utf8Check { kNotUtf8, kUtf8, kSameThroughAnsi };
Utf8Check CheckUtf8(std::string_view text);

// The ANSI text for a UTF-8 source literal; for fixed texts of the system. Throws like
// Utf8ToAnsi, which for the system's own literals never happens.
inline std::string Ansi(std::string_view utf8_literal) { return Utf8ToAnsi(utf8_literal); }

}  // namespace qv::platform
