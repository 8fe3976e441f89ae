// Automation values: a type tag with the automation VARTYPE numbers and the value it tags.
// Field values and statement parameters of both database class families travel in this form.
// Strings are wide (UTF-16), as automation strings are; FromAnsi and the coercions convert.
// A string made from 8-bit text is kept as UTF-8 until its UTF-16 form is asked for, so text
// that only passes from one database to another is converted once, not there and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::tablinkd {

// The automation type tags that occur here.
enum VarType : uint16_t {
  kVtEmpty = 0,
  kVtNull = 1,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtR4 = 4,
  kVtR8 = 5,
  kVtCy = 6,
  kVtDate = 7,
  kVtBstr = 8,
  kVtError = 10,
  kVtBool = 11,
  kVtI1 = 16,
  kVtUi1 = 17,
  kVtUi2 = 18,
  kVtUi4 = 19,
  kVtI8 = 20,
  kVtUi8 = 21,
  kVtInt = 22,
  kVtUint = 23,
  kVtArrayOfUi1 = 0x2011,  // a byte array (binary data)
};

class Variant {
 public:
  Variant() = default;  // empty
  static Variant Null();
  static Variant Int16(int16_t v) { return Signed(kVtI2, v); }
  static Variant Int32(int32_t v) { return Signed(kVtI4, v); }
  static Variant Int64(int64_t v) { return Signed(kVtI8, v); }
  static Variant Int8(int8_t v) { return Signed(kVtI1, v); }
  static Variant UInt8(uint8_t v) { return Unsigned(kVtUi1, v); }
  static Variant UInt16(uint16_t v) { return Unsigned(kVtUi2, v); }
  static Variant UInt32(uint32_t v) { return Unsigned(kVtUi4, v); }
  static Variant UInt64(uint64_t v) { return Unsigned(kVtUi8, v); }
  static Variant Float(float v);
  static Variant Double(double v);
  // Makes this value Double(v), keeping the storage of its texts: for values refilled row
  // after row.
  void AssignDouble(double v);
  // Currency: the amount times 10 000, as automation keeps it.
  static Variant Currency(int64_t scaled);
  // An automation date: days since 1899-12-30, the fraction being the time of day.
  static Variant Date(double days);
  static Variant Bool(bool v);
  static Variant Error(int32_t code);
  static Variant String(std::u16string text);
  // A string variant of ANSI text. Throws CException when the text is not valid CP936.
  static Variant FromAnsi(std::string_view ansi);
  // A string variant of UTF-8 text. Throws platform::CodePageError when it is not UTF-8.
  static Variant FromUtf8(std::string_view utf8);
  static Variant Bytes(std::string bytes);
  // Makes this value a string variant of ANSI text, as FromAnsi does, keeping its storage for
  // the text: for values refilled row after row. Throws CException as FromAnsi does.
  void AssignAnsi(std::string_view ansi);
  // The same for the ANSI text of a string variant as it reads back (AssignAnsi of its
  // AnsiLossy), and for UTF-8 text (as FromUtf8 makes it, throwing as FromUtf8 does).
  void AssignAnsiForm(const Variant& text);
  void AssignUtf8(std::string_view utf8);
  // Makes this value a string variant of text already known to be UTF-8, without checking it
  // again: text cut at ASCII characters out of texts this class checked, joined with ASCII.
  // `same_through_ansi` may be true only when same_through_ansi() held for each of them.
  void AssignKnownUtf8(std::string_view utf8, bool same_through_ansi);

  uint16_t vt() const { return vt_; }
  int64_t integer() const { return integer_; }        // signed tags, bool (-1/0), currency, error
  uint64_t unsigned_integer() const { return unsigned_; }
  double real() const { return real_; }                // R4, R8, date
  const std::u16string& text() const;                  // BSTR
  // The string as UTF-8: a view of the kept form, or converted into `storage`. Throws
  // platform::CodePageError for a string that has no UTF-8 form (a lone surrogate).
  std::string_view Utf8(std::string* storage) const;
  // The string as ANSI, each UTF-16 unit without an ANSI form as '?'.
  std::string AnsiLossy() const;
  // True when the string is known to read back unchanged through ANSI (see CheckUtf8), so that
  // its ANSI form as it reads back is the string itself.
  bool same_through_ansi() const { return has_utf8_ && same_through_ansi_; }
  const std::string& bytes() const { return bytes_; }

  // The platform's standard coercions (to a string, to a double). Throw CException with a
  // type-mismatch message for a value that has no such form (null, error, binary data).
  std::u16string CoerceToString() const;
  double CoerceToDouble() const;

 private:
  static Variant Signed(uint16_t vt, int64_t v);
  static Variant Unsigned(uint16_t vt, uint64_t v);

  uint16_t vt_ = kVtEmpty;
  int64_t integer_ = 0;
  uint64_t unsigned_ = 0;
  double real_ = 0;
  // A string is kept as UTF-16 or as UTF-8; the UTF-16 form is made from the UTF-8 one when
  // first asked for.
  mutable std::u16string text_;
  mutable bool has_text_ = true;
  std::string utf8_;
  bool has_utf8_ = false;
  // The kept UTF-8 text is known to read back unchanged through ANSI, so that its ANSI form
  // as it reads back is the text itself.
  bool same_through_ansi_ = false;
  std::string bytes_;
};

// Calendar parts of an automation date (the time of day is dropped). False when the date lies
// outside the years 100 to 9999.
struct CivilDate {
  int year, month, day;
};
bool DateToCivil(double days, CivilDate* out);
// The automation date of a calendar day (midnight) and seconds into it.
double CivilToDate(int year, int month, int day, int seconds_of_day = 0);

}  // namespace qv::tablinkd
