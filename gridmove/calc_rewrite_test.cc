#include "gridmove/calc_rewrite.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "tests/support/double_byte_table.h"

namespace qv::gridmove {
namespace {

using platform::Ansi;

struct Case {
  std::string text;
  std::string expected;
};

TEST(CalcRewriteTest, Expressions) {
  const ReplacementTable table = {{"A", "X"},
                                  {"A", "second"},  // the first row wins
                                  {"B1", "Y"},
                                  {"short"},        // fewer than two strings: never matches
                                  {" C ", "Z", "ignored"},
                                  {Ansi("费率"), "R"},
                                  {Ansi("措施项目清单"), "R"},
                                  {Ansi("长名"), Ansi("新名")},
                                  {"2", "BAD"},  // numbers are never looked up
                                  {"1e5", "BAD"}};
  const Case cases[] = {
      {"A+B*2", "X+B*2"},
      {"(A.1+3)", "(X.1+3)"},        // empty token, suffix split off, a number
      {"A.b.c*A", "X.b.c*X"},        // the suffix runs from the first dot
      {Ansi("费率") + "*0.5", Ansi("费率") + "*0.5"},  // reserved words stay
      {Ansi("措施项目清单") + "+A", Ansi("措施项目清单") + "+X"},
      {" A +1", " A +1"},            // the token keeps its blanks and matches nothing
      {" C +1", "Z+1"},              // ... unless the table has it with the blanks
      {"   +A", "   +X"},            // a blank token stays
      {"1e5+A", "1e5+X"},            // numbers: exponent
      {"2.5*A", "2.5*X"},            // a number is not split at its dot
      {" 2 /A", " 2 /X"},            // blanks around a number
      {"2.5E/A", "BAD.5E/X"},        // an exponent without digits: a name with a suffix
      {"1.2.3", "1.2.3"},            // not a number: "1" has no replacement, suffix ".2.3"
      {"B1/B1", "Y/Y"},
      {"short", "short"},
      {"A(", "X("},
      {"))", "))"},
      {Ansi("长名") + "-" + Ansi("长名") + ".x", Ansi("新名") + "-" + Ansi("新名") + ".x"},
      {"", ""},
      {Ansi("<计算式>"), Ansi("<计算式>")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewriteExpression(c.text, table), c.expected) << c.text;
  }
}

TEST(CalcRewriteTest, References) {
  const ReplacementTable table = {{"K", "M"}, {"|K", "Z"}, {"", "E"}, {"a!K", "W"}};
  const Case cases[] = {
      {"x|a!K?b|y", "x|a!M?b|y"},
      {"x|abc|y", "x|abc|y"},          // no "?": unchanged
      {"x|K?!|y", "x|K?!|y"},          // "!" after "?": unchanged
      {"single|bar", "single|bar"},
      {"|K?|", "Z?|"},                 // without "!" the name holds the leading bar
      {"|!?|", "|!E?|"},               // an empty name is looked up too
      {"|a!K?b||c!K?d|", "|a!M?b||c!M?d|"},
      {"|a!K?b|tail|", "|a!M?b|tail|"},  // the third bar opens a segment with no end
      {"|a!N?b|", "|a!N?b|"},          // no row matches: unchanged
      {"|a!K?b?c|", "|a!M?b?c|"},      // the first "?" ends the name
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewriteReferences(c.text, table), c.expected) << c.text;
  }
}

// Each reserved word stays, although the table has a row for it, alone and with a suffix.
TEST(CalcRewriteTest, EveryReservedWordIsKept) {
  for (const char* word : {"费率", "分部分项工程量清单", "措施项目清单"}) {
    const std::string w = Ansi(word);
    const ReplacementTable table = {{w, "R"}, {"A", "X"}};
    EXPECT_EQ(RewriteExpression(w + "*A", table), w + "*X") << word;
    EXPECT_EQ(RewriteExpression("(" + w + ".x+A)", table), "(" + w + ".x+X)") << word;
  }
}

// A double-byte character whose second byte equals "|" (or any other ASCII character) is one
// character: it never opens or closes a segment, never starts a name, and a name holding it is
// looked up whole.
TEST(CalcRewriteTest, DoubleByteCharactersAreNeverSplit) {
  const std::string k = Ansi("定额人工费");
  EXPECT_EQ(RewriteReferences(Ansi("東區|分部!定额人工费?合计|计取"), {{k, "RGF"}}),
            Ansi("東區|分部!RGF?合计|计取"));
  const std::string bar = Ansi("亅");  // 81 7C
  EXPECT_EQ(RewriteReferences("|a!K?" + bar + "|b!K?c|", {{"K", "M"}}),
            "|a!M?" + bar + "|b!K?c|");
  EXPECT_EQ(RewriteReferences(bar + "K?|", {{"|K", "Z"}}), bar + "K?|");
  for (const testing::DoubleByteCase& c : testing::DoubleByteTable()) {
    const std::string ch = c.ansi, t(1, c.trail);
    const ReplacementTable table = {{"K", "M"}, {t + "K", "Z"}, {ch, "N"}, {"|" + ch, "B"},
                                    {ch + ".1", "S"}};
    const Case references[] = {
        {ch + "|a!K?" + ch + "|" + ch, ch + "|a!M?" + ch + "|" + ch},
        {"|a!" + ch + "?" + ch + "|", "|a!N?" + ch + "|"},
        {"|" + ch + "?|", "B?|"},
        {ch + "K?|x!K?|", ch + "K?|x!M?|"},
        {"|" + ch + "!K?|", "|" + ch + "!M?|"},
    };
    for (const Case& r : references) {
      EXPECT_EQ(RewriteReferences(r.text, table), r.expected) << c.utf8 << " " << r.text;
    }
    const Case expressions[] = {
        {ch + "+" + t + "K", "N+Z"},
        {"(" + ch + ".1+" + ch + "K)*2", "(N.1+" + ch + "K)*2"},
        {"K" + ch + "+K", "K" + ch + "+M"},
    };
    for (const Case& e : expressions) {
      EXPECT_EQ(RewriteExpression(e.text, table), e.expected) << c.utf8 << " " << e.text;
    }
  }
}

TEST(CalcRewriteTest, OnlyRowsWithAnExactMarkerBelowTheHeaderChange) {
  Grid g(3, 6);
  g.SetFixedRows(1);
  const std::string marks[] = {"j*s", "j*s", "d*e", "J*S", "j*s "};
  for (int r = 0; r < 5; ++r) {
    g.SetCell(0, r, marks[r]);
    g.SetCell(1, r, "A+1");
    g.SetCell(2, r, "|!A?|");
  }
  const ReplacementTable table = {{"A", "X"}};
  JjbXg(g, 2, 1, 0, table, table);
  EXPECT_EQ(g.Cell(1, 0), "A+1");  // header row
  EXPECT_EQ(g.Cell(1, 1), "X+1");
  EXPECT_EQ(g.Cell(2, 1), "|!A?|");  // expression rows touch only their column
  EXPECT_EQ(g.Cell(1, 2), "A+1");
  EXPECT_EQ(g.Cell(2, 2), "|!X?|");
  for (int r = 3; r < 5; ++r) EXPECT_EQ(g.Cell(1, r), "A+1") << r;
  EXPECT_EQ(g.Cell(0, 5), "");  // an unmarked empty row stays empty

  // A second call replaces again whatever still matches.
  JjbXg(g, 2, 1, 0, {{"X", "Y"}}, {});
  EXPECT_EQ(g.Cell(1, 1), "Y+1");
}

TEST(CalcRewriteTest, ColumnOutsideTheGridFailsAfterEarlierRows) {
  Grid g(2, 3);
  g.SetFixedRows(1);
  g.SetCell(0, 1, "j*s");
  g.SetCell(1, 1, "A");
  g.SetCell(0, 2, "d*e");
  EXPECT_THROW(JjbXg(g, 7, 1, 0, {{"A", "X"}}, {}), GridError);
  EXPECT_EQ(g.Cell(1, 1), "X");  // done before the failing row
  EXPECT_THROW(JjbXg(g, 0, 0, -1, {}, {}), GridError);
}

}  // namespace
}  // namespace qv::gridmove
