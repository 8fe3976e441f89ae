// Small text rules for ANSI (CP936) names: case folding, blank trimming, wildcard matching and
// separator handling. CP936 is a double-byte code page whose second bytes may look like ASCII
// letters or a backslash, so every rule here walks the characters with platform/ansi_chars.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/ansi_chars.h"

namespace qv::packwell {

// True for the first byte of a CP936 double-byte character.
using platform::IsLeadByte;

// `text` with its ASCII letters lowered; double-byte characters are kept as they are.
std::string FoldCase(std::string_view text);
// A path folded for comparing: FoldCase, with the separators written as the system's own
// (platform::WithNativeSeparators), so that two spellings of one path compare equal.
std::string FoldPath(std::string_view path);
// Equality without regard to the case of ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);
// `text` without the blanks and control characters at both ends.
std::string Trim(std::string_view text);
// Matches `name` against a mask of '*' (any run) and '?' (one character), without regard to
// case. "*.*" matches every name, also one without a dot.
bool WildcardMatch(std::string_view mask, std::string_view name);
// `text` with every backslash that is a character of its own turned into '/'.
std::string BackslashesToSlashes(std::string_view text);
// The part after the last '/' or backslash (the whole text when there is none).
std::string FileNamePart(std::string_view path);
// The extension of a file name including its dot ("" when it has none).
std::string ExtensionOf(std::string_view file_name);

}  // namespace qv::packwell
