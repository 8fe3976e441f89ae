/*
 * Implements the header's CP936 text rules, mostly by handing them to platform helpers.
 * WildcardMatch compares the folded mask and name character by character, so a '?' takes a whole
 * double-byte character and a second byte is never read as '*' or '?'.
 */
#include "packwell/ansi_text.h"

#include <vector>

#include "platform/files.h"

namespace qv::packwell {
namespace {

// Splits `text` into its characters: one byte each, or two for a double-byte character.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  // Stepping with NextChar keeps each double-byte character in one piece.
  for (size_t i = 0; i < text.size(); i = platform::NextChar(text, i)) {
    out.push_back(text.substr(i, platform::CharLength(text, i)));
  }
  return out;
}

}  // namespace

std::string FoldCase(std::string_view text) { return platform::AsciiLower(text); }

std::string FoldPath(std::string_view path) {
  return FoldCase(platform::WithNativeSeparators(path));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return platform::EqualsAsciiNoCase(a, b);
}

std::string Trim(std::string_view text) { return std::string(platform::TrimBlanks(text)); }

bool WildcardMatch(std::string_view mask, std::string_view name) {
  // These are handled first because the loop below would need a dot in the name to match "*.*".
  if (mask == "*.*" || mask == "*") return true;
  const std::string folded_mask = FoldCase(mask), folded_name = FoldCase(name);
  const std::vector<std::string_view> m = Characters(folded_mask), n = Characters(folded_name);
  // Greedy matching with one backtrack point per '*'.
  size_t mi = 0, ni = 0, star = std::string_view::npos, resume = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == "?" || m[mi] == n[ni])) {
      ++mi;
      ++ni;
    } else if (mi < m.size() && m[mi] == "*") {
      star = mi++;
      resume = ni;
    } else if (star != std::string_view::npos) {
      // This is the backtrack step: the last '*' takes one more character of the name, and
      // matching resumes after it. For "*b*" against "abc", 'a' fails against 'b', so the star
      // takes it, and then 'b' matches.
      mi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == "*") ++mi;
  return mi == m.size();
}

std::string BackslashesToSlashes(std::string_view text) {
  return platform::ReplaceChar(text, '\\', '/');
}

std::string FileNamePart(std::string_view path) {
  const size_t last = platform::FindLastSeparator(path);
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string ExtensionOf(std::string_view file_name) {
  const std::string name = FileNamePart(file_name);
  // The dot is searched for in the file name part only, so a dot in a folder name gives no
  // extension.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace qv::packwell
