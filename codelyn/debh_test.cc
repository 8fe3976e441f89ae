/*
 * Checks that the code list has 162 codes, that chosen codes sit at the edges of each run, and
 * that no code repeats. It also checks that the sub-kind ranges follow each other from 0 to 161,
 * with each code starting with its sub-kind's letter.
 */
#include "codelyn/debh.h"

#include <gtest/gtest.h>

#include <set>

namespace qv::codelyn {
namespace {

TEST(DebhTest, TablesHaveTheFixedCodesInOrder) {
  const auto& codes = Codes();
  ASSERT_EQ(codes.size(), 162u);
  struct Case {
    size_t index;
    std::u16string code;
  } cases[] = {{0, u"AE0529"},   {49, u"AE0578"},  {50, u"AK0202"},  {87, u"AK0239"},
               {88, u"CA1623"},  {104, u"CA1639"}, {105, u"EB0153"}, {110, u"EB0158"},
               {111, u"EC0157"}, {161, u"EC0207"}};
  for (const Case& c : cases) EXPECT_EQ(codes[c.index], c.code) << c.index;
  // A set of 162 entries proves the 162 codes are all distinct.
  EXPECT_EQ(std::set<std::u16string>(codes.begin(), codes.end()).size(), 162u);

  const auto& kinds = SubKinds();
  int next = 0;
  for (const SubKindTable& t : kinds) {
    EXPECT_EQ(t.first, next);
    for (int i = t.first; i <= t.last; ++i) EXPECT_EQ(codes[i].substr(0, 1), t.letter);
    // Each range must begin right after the one before it, so gaps or overlaps fail.
    next = t.last + 1;
  }
  EXPECT_EQ(next, 162);
}

}  // namespace
}  // namespace qv::codelyn
