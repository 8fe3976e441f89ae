/*
 * Table tests for the text readers. Each case pairs a text with its expected optional result,
 * covering ReadInteger's signs, hex markers and 32-bit limits, and ReadBoolean's number and word
 * forms. ReadsAsNumber is checked on three further texts.
 */
#include "gridmove/text_values.h"

#include <gtest/gtest.h>

#include <optional>

namespace qv::gridmove {
namespace {

TEST(TextValuesTest, Integers) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"  42", 42},
      {"+7", 7},
      {"-1", -1},
      {"  -15", -15},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$1F", 31},
      {"$ff", 255},
      {"x10", 16},
      {"X10", 16},
      {"0x1a", 26},
      {"0X1A", 26},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$100000000", std::nullopt},
      {"00012", 12},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"$G", std::nullopt},
      {"--1", std::nullopt},
      {"\t1", std::nullopt},
      {"abc", std::nullopt},
  };
  // Quoting the text in the failure message makes leading or trailing blanks visible when a case
  // fails.
  for (const auto& c : cases) EXPECT_EQ(ReadInteger(c.text), c.value) << '"' << c.text << '"';
}

// " 2.5 " is true because blanks around a number are allowed, while " True" fails because the
// words must match exactly.
TEST(TextValuesTest, BooleansAndNumbers) {
  const struct {
    const char* text;
    std::optional<bool> value;
  } cases[] = {
      {"1", true},
      {"0", false},
      {"-3", true},
      {"0.0", false},
      {" 2.5 ", true},
      {"0e10", false},
      {"1e-400", true},
      {".5", true},
      {"5.", true},
      {"+0", false},
      {"True", true},
      {"true", true},
      {"TRUE", true},
      {"tRuE", true},
      {"False", false},
      {"FALSE", false},
      {"yes", std::nullopt},
      {"", std::nullopt},
      {" True", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {"$1", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBoolean(c.text), c.value) << '"' << c.text << '"';
  // A signed exponent and blanks on both sides are accepted.
  EXPECT_TRUE(ReadsAsNumber(" -1.5E+3 "));
  EXPECT_FALSE(ReadsAsNumber("1.2.3"));
  // Without a mantissa digit "e5" is refused, and "1.2.3" fails because the second dot is left
  // over.
  EXPECT_FALSE(ReadsAsNumber("e5"));
}

}  // namespace
}  // namespace qv::gridmove
