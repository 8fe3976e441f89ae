// The value conversions and the record splitting of the export.
#include "takeport/value_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "takeport/split_fields.h"
#include "takeport/tablinkd/exception.h"

namespace qv::takeport {
namespace {

using tablinkd::CivilToDate;
using tablinkd::Variant;

// Each case pairs a value with its expected text in UTF-8, and the check converts that text with
// platform::Ansi because VariantToText returns ANSI. A date keeps only its day, so a fourth
// CivilToDate argument (3600, 43200) leaves no trace in the text. 0.1 + 0.2 comes out as "0.3", so
// a double is not written with all the digits a round trip needs, and 1e20 is written as "1E+20".
// Currency 12345 gives "1.2345", a scale of ten thousand, and a boolean gives -1 or 0.
TEST(VariantToTextTest, EveryKindOfValue) {
  struct Case {
    Variant value;
    const char* text;  // UTF-8
  };
  const Case cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant::Error(-2147352572), ""},
      {Variant::Date(CivilToDate(2014, 3, 5, 3600)), "2014-03-05"},
      {Variant::Date(CivilToDate(1899, 12, 29, 43200)), "1899-12-29"},
      {Variant::Date(CivilToDate(9999, 12, 31)), "9999-12-31"},
      {Variant::String(u"矩形柱 'KZ1' 5%"), "矩形柱 'KZ1' 5%"},
      {Variant::Int32(-42), "-42"},
      {Variant::Int16(7), "7"},
      {Variant::UInt32(4000000000u), "4000000000"},
      {Variant::Int64(-9000000000LL), "-9000000000"},
      {Variant::Double(1.5), "1.5"},
      {Variant::Double(0.1 + 0.2), "0.3"},
      {Variant::Double(1e20), "1E+20"},
      {Variant::Float(2.25f), "2.25"},
      {Variant::Currency(12345), "1.2345"},
      {Variant::Currency(-50000), "-5"},
      {Variant::Bool(true), "-1"},
      {Variant::Bool(false), "0"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels a failure with the expected text, so the failing case is named.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VariantToText(c.value), platform::Ansi(c.text));
  }
}

// The text a column stores is VariantToText's ANSI text read back, whichever form a string
// is kept in, characters without an ANSI form included; the kept value is refilled each time.
TEST(VariantToTextTest, StoredTextIsTheAnsiTextReadBack) {
  // Besides empty, null, date and number, the strings cover CJK text, a lone surrogate 0xD800 with
  // no valid encoding, an empty UTF-8 string and a string made from ANSI bytes.
  const Variant values[] = {
      Variant(), Variant::Null(), Variant::Date(CivilToDate(2014, 3, 5)), Variant::Double(1.5),
      Variant::String(u"矩形柱 5%"), Variant::String(std::u16string(u"a") + char16_t(0xD800)),
      Variant::FromUtf8("钢筋ก \xF0\x9F\x98\x80 \xEE\x80\x80"), Variant::FromUtf8(""),
      Variant::FromAnsi(platform::Ansi("工作内容:挖土"))};
  // `stored` starts as 300 characters, longer than any result here, so each StoredText call must
  // replace its text rather than add to it; a leftover tail would show in the comparison.
  Variant stored = Variant::FromUtf8(std::string(300, 'x'));
  for (const Variant& value : values) {
    StoredText(value, &stored);
    std::string converted;
    EXPECT_EQ(stored.vt(), tablinkd::kVtBstr);
    // Utf8 may fill `converted` and returns the text; it is compared with VariantToText's ANSI
    // turned back into UTF-8, so a character lost in ANSI is lost the same way on both sides.
    EXPECT_EQ(stored.Utf8(&converted), platform::AnsiToUtf8(VariantToText(value)));
  }
}

// A byte array, a date of 1e9 and a NaN date each throw CException instead of giving text.
TEST(VariantToTextTest, ValuesWithoutTextFormFail) {
  EXPECT_THROW(VariantToText(Variant::Bytes("\x01\x02")), tablinkd::CException);
  EXPECT_THROW(VariantToText(Variant::Date(1e9)), tablinkd::CException);
  EXPECT_THROW(VariantToText(Variant::Date(NAN)), tablinkd::CException);
}

// Strings go through LeadingNumber, so "12.5m3" gives 12.5 and "  -3e2x" gives -300, while "nan",
// "inf" and "0x1A" give 0. Infinite or NaN doubles and floats also give 0. Any error value gives
// -1, whatever its code (0 here). Wide unsigned and 64-bit integers come through exactly, currency
// 25000 gives 2.5, and a date gives its own number unchanged.
TEST(VariantToNumberTest, EveryKindOfValue) {
  struct Case {
    Variant value;
    double number;
  };
  const Case cases[] = {
      {Variant(), 0},
      {Variant::Null(), 0},
      {Variant::Int16(-3), -3},
      {Variant::Int32(123456), 123456},
      {Variant::Float(1.5f), 1.5},
      {Variant::Double(1.23456789), 1.23456789},
      {Variant::String(u"12.5m3"), 12.5},
      {Variant::String(u"  -3e2x"), -300},
      {Variant::String(u"abc"), 0},
      {Variant::String(u""), 0},
      {Variant::String(u"nan"), 0},
      {Variant::String(u"inf"), 0},
      {Variant::String(u"0x1A"), 0},
      {Variant::Double(std::numeric_limits<double>::quiet_NaN()), 0},
      {Variant::Double(std::numeric_limits<double>::infinity()), 0},
      {Variant::Double(-std::numeric_limits<double>::infinity()), 0},
      {Variant::Float(std::numeric_limits<float>::infinity()), 0},
      {Variant::Error(0), -1},
      {Variant::Bool(true), -1},
      {Variant::Bool(false), 0},
      {Variant::Int8(-5), -5},
      {Variant::UInt8(250), 250},
      {Variant::UInt16(65535), 65535},
      {Variant::UInt32(4294967295u), 4294967295.0},
      {Variant::Int64(1LL << 40), 1099511627776.0},
      {Variant::Currency(25000), 2.5},
      {Variant::Date(41703.5), 41703.5},
  };
  for (const Case& c : cases) {
    // The case is traced by its type code, since the expected number alone does not name the case.
    SCOPED_TRACE(c.value.vt());
    EXPECT_DOUBLE_EQ(VariantToNumber(c.value), c.number);
  }
  EXPECT_THROW(VariantToNumber(Variant::Bytes("x")), tablinkd::CException);
}

// Only a decimal number is read: digits, a point, a sign and a decimal exponent. Words the
// C library would read as numbers (infinity, not-a-number, hexadecimal) give 0, and so does a
// number too large for a double.
TEST(LeadingNumberTest, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const char* text;
    double number;
  };
  // "1e" and "12e+" stop before an exponent that has no digits, giving 1 and 12. "1,234" gives 1
  // because only a full stop is a decimal point. "--1", "." and "-.e1" have no digit where one
  // must come, so they give 0. "1e-400" underflows to 0, and "1e400" gives 0 instead of an
  // infinity.
  const Case cases[] = {
      {"", 0},        {"#", 0},           {"12", 12},         {" \t12.5abc", 12.5},
      {"+7", 7},      {"-0.25", -0.25},   {".5", 0.5},        {"5.", 5},
      {"1e3", 1000},  {"1e", 1},          {"1.5E-2", 0.015},  {"0x1A", 0},
      {"0x", 0},      {"--1", 0},         {"1,234", 1},       {"1.23457e+06", 1234570},
      {"1e-400", 0},  {"1e400", 0},       {"-1e400", 0},      {"inf", 0},
      {"-inf", 0},    {"Infinity", 0},    {"nan", 0},         {"NaN", 0},
      {"-nan(1)", 0}, {".", 0},           {"-.e1", 0},        {"+.5e1x", 5},
      {"0x1p3", 0},   {"12e+", 12},       {"3.0e-1", 0.3},    {"0012", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double read = LeadingNumber(c.text);
    // Every result must be finite, including the overflow and infinity cases.
    EXPECT_TRUE(std::isfinite(read));
    EXPECT_DOUBLE_EQ(read, c.number);
  }
}

// Quantities written with six significant digits, across magnitudes and signs, read back as
// the C library reads them.
TEST(LeadingNumberTest, ReadsWrittenQuantitiesLikeTheCLibrary) {
  // Multiplying by 1.37 from 1e-9 to below 1e12 takes about 154 steps. For each step the test also
  // uses the negation, a nearby multiple of three with long digit tails, and the reciprocal.
  // EXPECT_EQ is exact, so LeadingNumber must round to the same double as strtod, not just a close
  // one.
  for (double value = 1e-9; value < 1e12; value *= 1.37) {
    for (double v : {value, -value, value * 3.0000001, 1 / value}) {
      const std::string text = SixSignificantDigits(v);
      EXPECT_EQ(LeadingNumber(text), std::strtod(text.c_str(), nullptr)) << text;
    }
  }
  // These texts go past the 15 to 17 digits a double holds. "9007199254740993" is 2^53 + 1, which
  // lies exactly halfway between two doubles, so it tests how the tie is resolved. "007.50" has
  // leading and trailing zeros.
  for (const char* text : {"0.1", "123456789012345", "1234567890123456", "0.000000000000001",
                           "99999.9999", "007.50", "9007199254740993"}) {
    EXPECT_EQ(LeadingNumber(text), std::strtod(text, nullptr)) << text;
  }
}

// Each case follows a quantity through the export: written by SixSignificantDigits, read back by
// LeadingNumber, then RoundedToSixDecimals. For example, 0.000123456789 becomes "0.000123457" and
// then 0.000123, 1234567.8 becomes "1.23457e+06" and then 1234570, and 1e-7 becomes "1e-07" and
// then 0.
TEST(QuantityRoundingTest, SixSignificantDigitsThenSixDecimals) {
  struct Case {
    double value;
    const char* g;
    double stored;
  };
  const Case cases[] = {
      {0, "0", 0},
      {1.23456789, "1.23457", 1.23457},
      {12345.678, "12345.7", 12345.7},
      {1234567.8, "1.23457e+06", 1234570},
      {0.000123456789, "0.000123457", 0.000123},
      {-2.5, "-2.5", -2.5},
      {1e-7, "1e-07", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g);
    EXPECT_EQ(SixSignificantDigits(c.value), c.g);
    EXPECT_DOUBLE_EQ(RoundedToSixDecimals(LeadingNumber(SixSignificantDigits(c.value))), c.stored);
  }
  // 1.23456789 rounds up at the seventh decimal to 1.234568. A value as large as 1e300 comes back
  // unchanged, and an infinity stays infinite.
  EXPECT_DOUBLE_EQ(RoundedToSixDecimals(1.23456789), 1.234568);
  EXPECT_DOUBLE_EQ(RoundedToSixDecimals(0.0000016), 0.000002);
  EXPECT_DOUBLE_EQ(RoundedToSixDecimals(1e300), 1e300);
  EXPECT_TRUE(std::isinf(RoundedToSixDecimals(INFINITY)));
}

// Rounding to six decimals matches writing "%.6f" and reading it back with the C library, at
// halfway points, near them and across magnitudes.
TEST(QuantityRoundingTest, MatchesTheCLibraryRoundTrip) {
  auto reference = [](double v) {
    // 400 bytes holds "%.6f" of any finite double: at most 309 integer digits, a sign, a point and
    // six decimals.
    char text[400];
    std::snprintf(text, sizeof text, "%.6f", v);
    return std::strtod(text, nullptr);
  };
  // The fixed values include signed zeros, exact half-millionths and binary fractions such as
  // 0.0078125 whose seventh decimal is exactly 5. Each of these is a true tie.
  std::vector<double> values = {0.0, -0.0, 0.0000005, -0.0000005, 0.0000015, 0.0000025,
                                1.0000005, 2.5e-7, -4e-7, 0.1234565, 1099511.6277765,
                                1099511.62777651, 4e9 + 0.0000005, 123456789.1234565,
                                0.0078125, -0.0234375, 1.0078125};
  // A fixed seed makes every run test the same values.
  std::mt19937_64 random(20260917);
  for (int i = 0; i < 20000; ++i) {
    // The magnitude is 2^k with k from -25 to 34.
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 60) - 25);
    // Shifting right by 11 keeps 53 random bits, and dividing by 2^53 gives [0, 1). Subtracting
    // 0.5 and scaling puts v in [-magnitude/2, magnitude/2).
    const double v = (static_cast<double>(random() >> 11) / 0x1p53 - 0.5) * magnitude;
    values.push_back(v);
    // millionths and exact halves of them, and their neighbours
    const double halfway = (std::round(v * 1e6) + 0.5) / 1e6;
    values.push_back(halfway);
    values.push_back(std::nextafter(halfway, 0.0));
    values.push_back(std::nextafter(halfway, 1e300));
  }
  for (double v : values) {
    const double expected = reference(v);
    const double got = RoundedToSixDecimals(v);
    // memcmp compares bits, so -0.0 must stay -0.0; EXPECT_EQ would accept 0.0. ASSERT stops at
    // the first mismatch and prints v exactly in hexadecimal.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << std::hexfloat << v;
  }
}

// Six significant digits are written as the C library's "%g" writes them, at the edges of the
// fixed notation, where rounding carries into a new digit, and across magnitudes.
TEST(QuantityRoundingTest, SixSignificantDigitsMatchTheCLibrary) {
  auto reference = [](double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  // "%g" switches to exponent notation when the decimal exponent is below -4 or at least the
  // precision (6), so these values sit on both sides of that edge. 999999.5 rounds up into a
  // seventh digit and is written "1e+06".
  std::vector<double> values = {0.0001, 0.000099999949, 0.00009999995, 0.0001000005, 999999.4,
                                999999.5, 999999.6, 99999.95, 9.999995, 9.9999949, 0.5,
                                -0.125, 100000, 123456.5, 123457.5, 1e-5, 12.5, -3e-4};
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 20000; ++i) {
    // The magnitude is 2^k with k from -18 to 21.
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 40) - 18);
    const double v = (static_cast<double>(random() >> 11) / 0x1p53 - 0.5) * magnitude;
    values.push_back(v);
    // six-digit numbers and their halfway points, and the neighbours of those
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v) + 1e-300)));
    const double unit = std::pow(10.0, exponent - 5);
    const double halfway = (std::floor(v / unit) + 0.5) * unit;
    values.push_back(halfway);
    values.push_back(std::nextafter(halfway, 0.0));
    values.push_back(std::nextafter(halfway, 1e300));
  }
  for (double v : values) {
    ASSERT_EQ(SixSignificantDigits(v), reference(v)) << std::hexfloat << v;
  }
}

// A separator ends a field, and text after the last separator makes a field only when it is not
// empty. So "a%b%" gives two fields while "a%b%%" gives three, and "" gives none while "%" gives
// one. Join in the wrapper route writes "#" for an empty field, so a joined record never ends in
// an empty field that could be dropped.
TEST(SplitFieldsTest, Table) {
  using Fields = std::vector<std::string>;
  struct Case {
    std::string text;
    Fields fields;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a%b", {"a", "b"}},
      {"a%b%", {"a", "b"}},
      {"%", {""}},
      {"%%", {"", ""}},
      {"a%%b", {"a", "", "b"}},
      {"%a", {"", "a"}},
      {"a%b%%", {"a", "b", ""}},
      // GBK double-byte characters never split: no byte of theirs is '%'.
      {platform::Ansi("清单%定额"), {platform::Ansi("清单"), platform::Ansi("定额")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // SplitFields here returns a vector; the wrapper route calls a form that fills a caller's
    // vector instead.
    EXPECT_EQ(SplitFields(c.text, '%'), c.fields);
  }
}

}  // namespace
}  // namespace qv::takeport
