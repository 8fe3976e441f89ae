// Converting well-formed text between CP936, UTF-8 and UTF-16LE without a call into the C
// library's converter per text. A database run converts every field value several times;
// calling the converter for each costs more than the rest of the run. Here UTF-8 and UTF-16
// are transcoded directly, and each CP936 character goes through tables that ask the
// converter once per character (on first use) and remember its answer.
//
// Only text the tables can convert completely is converted here: anything the converter
// might refuse (malformed input, a character without a form in the target, a code it does
// not know) returns false, and the caller hands the whole text to the converter, which then
// decides and reports exactly as it always does. So do the user-defined areas' codes and
// characters (code_page_user_area.h), which the caller maps itself. Used by
// code_page_iconv.cc only.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace qv::platform {

enum class TextEncoding { kAnsi, kUtf8, kUtf16 };

// The converter's name of an encoding ("CP936", "UTF-8", "UTF-16LE").
const char* ConverterName(TextEncoding encoding);

// Converts `in` completely into `out` (replacing its contents) and returns true, or returns
// false, leaving `out` empty, when any part of it needs the converter.
bool ConvertWellFormed(TextEncoding from, TextEncoding to, std::string_view in,
                       std::string* out);

// The UTF-8 text that the CP936 form of well-formed UTF-8 text reads back as, into `out`
// (replacing its contents): true, or false (leaving `out` empty) when any character needs the
// converter, as in ConvertWellFormed.
bool Utf8ThroughAnsiWellFormed(std::string_view utf8, std::string* out);

// CheckUtf8 of well-formed UTF-8 text (see code_page.h); kNotUtf8 for anything else,
// which the caller hands to the converter to decide.
Utf8Check CheckWellFormedUtf8(std::string_view text);

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or characters above
// U+10FFFF), which the converter always accepts.
bool IsWellFormedUtf8(std::string_view text);

}  // namespace qv::platform
