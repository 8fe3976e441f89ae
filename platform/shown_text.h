// Names the OS gave that have no ANSI form, written as ANSI text a person can read, so that a
// notice can name such a file: each character that has an ANSI form stands as itself, any
// other is written as its code point ("<U+1F600>"), and a byte or unit that is not text at
// all as its value ("<0xFF>", "<U+D800>" for a lone UTF-16 surrogate). Never throws on any
// input; the result is valid ANSI text.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// `bytes` as the POSIX file system gives names (UTF-8, or any bytes).
std::string Utf8ShownAsAnsi(std::string_view bytes);
// `text` as Windows gives names (UTF-16, possibly with lone surrogates).
std::string Utf16ShownAsAnsi(std::u16string_view text);

}  // namespace qv::platform
