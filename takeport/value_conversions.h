// The conversions of field values and quantities shared by both export routes.
#pragma once

#include <string>
#include <string_view>

#include "takeport/tablinkd/variant.h"

namespace qv::takeport {

// A field value as ANSI text: empty for empty, null and error values; a date as
// "%Y-%m-%d"; a string converted to ANSI; anything else through the standard coercion.
// Throws CException for a value that has no text form.
std::string VariantToText(const tablinkd::Variant& value);
// The text a column stores for a field value: VariantToText's ANSI text as a string variant,
// made into `stored`, whose storage is reused. A string's text that reads back unchanged from
// ANSI is taken as it is. Throws CException as VariantToText does.
void StoredText(const tablinkd::Variant& value, tablinkd::Variant* stored);
// The same made of a value in place; a string that reads back unchanged through ANSI already
// is that text.
inline void MakeStoredText(tablinkd::Variant* value) {
  if (value->vt() != tablinkd::kVtBstr || !value->same_through_ansi()) StoredText(*value, value);
}

// A field value as a number: 0 for empty and null, -1 for an error value, -1/0 for a boolean,
// the leading decimal number of a string's text, the value itself for numbers, the standard
// coercion for the rest; 0 for a value that is not finite. Throws CException for a value that
// has no number form.
double VariantToNumber(const tablinkd::Variant& value);

// The leading decimal number of a text: blanks skipped, a sign, digits with a full stop and a
// decimal exponent, read as the C library's atof reads them; 0 when there is none and for
// what atof would read beyond that ("inf", "nan", hexadecimal) and a number too large for a
// double. Independent of the process's locale.
double LeadingNumber(std::string_view text);

// The number with six significant digits as the C library's "%g" writes it.
std::string SixSignificantDigits(double value);

// The number rounded to six decimal places (as "%.6f" writes it and reading that back).
double RoundedToSixDecimals(double value);

}  // namespace qv::takeport
