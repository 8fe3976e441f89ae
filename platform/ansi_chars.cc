/*
 * Byte-offset operations on CP936 text, most of which walk the text with NextChar from a known
 * character start so that only character starts are ever examined. The ends-with and in-character
 * tests find the last start or check a position by walking from offset 0. The case-insensitive
 * prefix and suffix tests confirm the cut is a character start before calling EqualsAsciiNoCase.
 * Views returned point into the caller's text; the fold and replace functions return copies.
 */
#include "platform/ansi_chars.h"

namespace qv::platform {
namespace {

// Bytes outside the letter range come back unchanged, so any byte may be passed.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The start of the last character of a non-empty text. Only a walk from the front can tell:
// the byte before the end may be a lead byte or the second byte of the character before.
size_t LastCharStart(std::string_view text) {
  size_t at = 0;
  // `at` ends on the last start below the size; for bytes 41 B0 5C the starts are 0 and 1, so 1 is
  // returned, not 2.
  for (size_t next = 0; next < text.size(); next = NextChar(text, next)) at = next;
  return at;
}

template <typename Fold>
std::string Folded(std::string_view text, Fold fold) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); i = NextChar(out, i)) {
    // Only single-byte characters are folded, so the second byte of B0 41 stays as it is.
    if (CharLength(out, i) == 1) out[i] = fold(out[i]);
  }
  return out;
}

}  // namespace

size_t FindChar(std::string_view text, char c, size_t from) {
  for (size_t i = from; i < text.size(); i = NextChar(text, i)) {
    // The walk lands only on character starts and `c` is below 0x80, so for bytes B0 5C 5C and
    // '\\' the result is 2, not 1.
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

size_t FindAnyChar(std::string_view text, std::string_view set, size_t from) {
  for (size_t i = from; i < text.size(); i = NextChar(text, i)) {
    if (CharLength(text, i) == 1 && set.find(text[i]) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

size_t FindLastChar(std::string_view text, char c) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < text.size(); i = NextChar(text, i)) {
    if (text[i] == c) last = i;
  }
  return last;
}

size_t FindLastAnyChar(std::string_view text, std::string_view set) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < text.size(); i = NextChar(text, i)) {
    if (CharLength(text, i) == 1 && set.find(text[i]) != std::string_view::npos) last = i;
  }
  return last;
}

size_t FindText(std::string_view text, std::string_view needle, size_t from) {
  // An empty needle matches at `from` itself, if `from` is inside the text or at its end.
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  // Stepping by characters skips any match that would begin on a second byte, and the bound keeps
  // the compare inside `text`.
  for (size_t i = from; i + needle.size() <= text.size(); i = NextChar(text, i)) {
    if (text.compare(i, needle.size(), needle) == 0) return i;
  }
  return std::string_view::npos;
}

std::string_view CutToWholeChars(std::string_view text, size_t max_bytes) {
  size_t end = 0;
  while (end < text.size() && NextChar(text, end) <= max_bytes) end = NextChar(text, end);
  return text.substr(0, end);
}

bool IsCharStart(std::string_view text, size_t at) {
  size_t i = 0;
  while (i < at && i < text.size()) i = NextChar(text, i);
  // The walk stops at the first start at or past `at`, so equality means `at` is a start;
  // text.size() counts once the walk reaches the end.
  return i == at;
}

bool EndsInsideChar(std::string_view text) {
  if (text.empty()) return false;
  const size_t last = LastCharStart(text);
  // A lead byte in the last place has length 1, so a one-byte last character that is a lead byte
  // is exactly the broken case.
  return last + 1 == text.size() && IsLeadByte(static_cast<unsigned char>(text[last]));
}

bool EndsWithChar(std::string_view text, char c) {
  return !text.empty() && text[LastCharStart(text)] == c;
}

bool EndsWithAnyChar(std::string_view text, std::string_view set) {
  if (text.empty()) return false;
  const size_t last = LastCharStart(text);
  return CharLength(text, last) == 1 && set.find(text[last]) != std::string_view::npos;
}

std::vector<std::string_view> SplitChars(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  size_t begin = 0;
  for (size_t at = FindChar(text, sep); at != std::string_view::npos;
       at = FindChar(text, sep, begin)) {
    pieces.push_back(text.substr(begin, at - begin));
    begin = at + 1;
  }
  // The text after the last separator is always added; "a,b," gives "a", "b" and "".
  pieces.push_back(text.substr(begin));
  return pieces;
}

std::string_view TrimEndChars(std::string_view text, std::string_view set) {
  // The kept part ends after the last character that is not in the set.
  size_t end = 0;
  for (size_t i = 0; i < text.size(); i = NextChar(text, i)) {
    // A double-byte character always counts as kept, even when one of its bytes is in the set.
    if (CharLength(text, i) == 2 || set.find(text[i]) == std::string_view::npos) {
      end = NextChar(text, i);
    }
  }
  return text.substr(0, end);
}

std::string_view TrimChars(std::string_view text, std::string_view set) {
  size_t begin = 0;
  while (begin < text.size() && CharLength(text, begin) == 1 &&
         set.find(text[begin]) != std::string_view::npos) {
    // Trimmed characters are one byte long, so ++begin stays on character starts.
    ++begin;
  }
  return TrimEndChars(text.substr(begin), set);
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::string ReplaceChar(std::string_view text, char from, char to) {
  std::string out(text);
  // The match at `i` is one byte, so `i + 1` is the next character start.
  for (size_t i = FindChar(out, from); i != std::string::npos; i = FindChar(out, from, i + 1)) {
    out[i] = to;
  }
  return out;
}

std::string AsciiLower(std::string_view text) { return Folded(text, LowerAscii); }

std::string AsciiUpper(std::string_view text) { return Folded(text, UpperAscii); }

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Both texts are walked in step: a double-byte character must match byte for byte, so the
  // next character starts at the same place in both.
  for (size_t i = 0; i < a.size(); i = NextChar(a, i)) {
    if (CharLength(a, i) == 2) {
      if (a.compare(i, 2, b.substr(i, 2)) != 0) return false;
    } else if (LowerAscii(a[i]) != LowerAscii(b[i]) || CharLength(b, i) != 1) {
      return false;
    }
  }
  return true;
}

bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix) {
  // IsCharStart refuses a prefix that ends on a lead byte; text B0 5C with prefix B0 gives false.
  return prefix.size() <= text.size() && IsCharStart(text, prefix.size()) &&
         EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithAsciiNoCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const size_t at = text.size() - suffix.size();
  // A suffix that starts on a second byte fails here; text B0 5C with suffix 5C gives false.
  return IsCharStart(text, at) && EqualsAsciiNoCase(text.substr(at), suffix);
}

}  // namespace qv::platform
