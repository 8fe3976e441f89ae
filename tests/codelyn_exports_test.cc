// loadBcLst through the host emulator.
#include <gtest/gtest.h>

#include "tests/host_emulator/codelyn_host.h"

namespace qv::host {
namespace {

class CodelynExportsTest : public ::testing::Test {
 protected:
  // Each test builds a fresh CodelynHost from this deliverable, so nothing carries over from one
  // Load to the next.
  Deliverable codelyn_{"Codelyn"};
};

// A complete item has three ranges in the order TJ, AZ, YL, with letters A, C and E, covering
// codes 0–87, 88–104 and 105–161: 162 codes in all. Every code starts with its range's letter and
// carries that range's flag.
void ExpectComplete(const ReadStandard& s, bool tj, bool az, bool yl) {
  EXPECT_EQ(s.code, u"SC15");
  ASSERT_EQ(s.ranges.size(), 3u);
  const ReadRange expected[] = {
      {u"TJ", u"A", 0, 87}, {u"AZ", u"C", 88, 104}, {u"YL", u"E", 105, 161}};
  const bool flags[] = {tj, az, yl};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(s.ranges[r].kind, expected[r].kind);
    EXPECT_EQ(s.ranges[r].letter, expected[r].letter);
    EXPECT_EQ(s.ranges[r].first, expected[r].first);
    EXPECT_EQ(s.ranges[r].last, expected[r].last);
  }
  ASSERT_EQ(s.codes.size(), 162u);
  EXPECT_EQ(s.codes[88].code, u"CA1623");   // the 89th
  EXPECT_EQ(s.codes[105].code, u"EB0153");  // the 106th
  for (int r = 0; r < 3; ++r) {
    for (int i = expected[r].first; i <= expected[r].last; ++i) {
      EXPECT_EQ(s.codes[i].flag, flags[r]) << "code " << i;
      EXPECT_EQ(s.codes[i].code.substr(0, 1), expected[r].letter);
    }
  }
}

TEST_F(CodelynExportsTest, FlagsPerSubKind) {
  CodelynHost host(codelyn_);
  // The unknown sub-kind XX is ignored, and AZ with 0 gives false.
  ASSERT_TRUE(host.Load({{u"SC15", {{u"TJ", 1}, {u"AZ", 0}, {u"YL", 1}, {u"XX", 1}}}}));
  const auto result = host.Result();
  ASSERT_EQ(result.size(), 1u);
  ExpectComplete(result[0], true, false, true);
  // One standard item, three range items and 162 code items make 166 allocations.
  EXPECT_EQ(host.allocations(), 1 + 3 + 162);
}

// All-capital or all-small codes and sub-kinds match. A mixed-case code still gives an item, but a
// mixed-case sub-kind sets no flag. Any non-zero value sets a flag. A later entry for a sub-kind
// overrides an earlier one whatever its case. Other codes, an empty code and a code with a
// trailing space give no item.
TEST_F(CodelynExportsTest, CaseAndLastEntryRules) {
  struct Case {
    const char* name;
    std::vector<Standard> standards;
    size_t items;
    bool tj, az, yl;
  } cases[] = {
      {"small letters", {{u"sc15", {{u"tj", 3}}}}, 1, true, false, false},
      {"mixed code", {{u"Sc15", {{u"Tj", 2}}}}, 1, false, false, false},
      {"last entry wins", {{u"SC15", {{u"AZ", 1}, {u"az", 0}, {u"YL", 0}, {u"yl", 5}}}}, 1,
       false, false, true},
      {"no sub-kinds", {{u"SC15", {}}}, 1, false, false, false},
      {"other standards skipped", {{u"SC14", {{u"TJ", 1}}}, {u"", {}}, {u"SC15 ", {}}}, 0,
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodelynHost host(codelyn_);
    ASSERT_TRUE(host.Load(c.standards));
    const auto result = host.Result();
    ASSERT_EQ(result.size(), c.items);
    if (c.items == 1) ExpectComplete(result[0], c.tj, c.az, c.yl);
  }
}

TEST_F(CodelynExportsTest, TwoStandardsGiveTwoItems) {
  CodelynHost host(codelyn_);
  ASSERT_TRUE(host.Load({{u"SC15", {{u"TJ", 1}}}, {u"GB08", {}}, {u"sc15", {{u"AZ", 1}}}}));
  const auto result = host.Result();
  ASSERT_EQ(result.size(), 2u);
  ExpectComplete(result[0], true, false, false);
  ExpectComplete(result[1], false, true, false);
}

TEST_F(CodelynExportsTest, AllocatorFailureStopsWithFalse) {
  // Failing at the standard item, a range item and a code item of the second standard: the
  // first stays complete, the interrupted one is not in the list.
  for (int fail_after : {166, 167, 170, 166 + 100}) {
    SCOPED_TRACE(fail_after);
    CodelynHost host(codelyn_);
    EXPECT_FALSE(host.Load({{u"SC15", {}}, {u"SC15", {}}}, fail_after));
    const auto result = host.Result();
    ASSERT_EQ(result.size(), 1u);
    ExpectComplete(result[0], false, false, false);
  }
  CodelynHost host(codelyn_);
  // Failing at the very first allocation leaves the result empty.
  EXPECT_FALSE(host.Load({{u"SC15", {}}}, 0));
  EXPECT_TRUE(host.Result().empty());
}

TEST_F(CodelynExportsTest, NoResultListGivesFalseAndAllocatesNothing) {
  const std::vector<Standard> standards = {{u"SC15", {{u"TJ", 1}}}};
  CodelynHost host(codelyn_);
  // A null pointer to the list and a pointer to a null list are both refused before anything is
  // allocated.
  EXPECT_FALSE(host.LoadInto(standards, nullptr));
  EXPECT_EQ(host.allocations(), 0);
  void* no_list = nullptr;
  EXPECT_FALSE(host.LoadInto(standards, &no_list));
  EXPECT_EQ(host.allocations(), 0);
  EXPECT_EQ(no_list, nullptr);
  // The host's own list is untouched and a proper call still works.
  EXPECT_TRUE(host.Result().empty());
  EXPECT_TRUE(host.Load(standards));
  EXPECT_EQ(host.Result().size(), 1u);
}

}  // namespace
}  // namespace qv::host
