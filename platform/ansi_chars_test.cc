#include "platform/ansi_chars.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "tests/support/double_byte_table.h"
#include "tests/support/scratch_folder.h"

namespace qv::platform {
namespace {

using testing::DoubleByteAll;
using testing::DoubleByteCase;
using testing::DoubleByteTable;
constexpr size_t npos = std::string_view::npos;

TEST(AnsiCharsTest, TableHoldsTheCharactersItNames) {
  for (const DoubleByteCase& c : DoubleByteTable()) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
    EXPECT_EQ(c.ansi[1], c.trail);
  }
}

// Each character's second byte is never taken for the ASCII character it equals, by any walk.
TEST(AnsiCharsTest, SecondBytesAreNeverTakenForAscii) {
  for (const DoubleByteCase& c : DoubleByteTable()) {
    SCOPED_TRACE(c.utf8);
    const std::string ch = c.ansi, t(1, c.trail);
    const std::string set = t + "/";
    // Searches.
    EXPECT_EQ(FindChar("x" + ch + "y", c.trail), npos);
    EXPECT_EQ(FindChar("x" + ch + t, c.trail), 3u);
    EXPECT_EQ(FindChar(ch + t + t, c.trail, 3), 3u);
    EXPECT_EQ(FindAnyChar(ch + ch, set), npos);
    EXPECT_EQ(FindAnyChar(ch + "/", set), 2u);
    EXPECT_EQ(FindLastChar(t + ch, c.trail), 0u);
    EXPECT_EQ(FindLastAnyChar(t + ch + "z", set), 0u);
    EXPECT_EQ(FindText("a" + ch + "K", t + "K"), npos);
    EXPECT_EQ(FindText("a" + ch + t + "K", t + "K"), 3u);
    EXPECT_EQ(FindText(ch + ch, ch, 2), 2u);
    EXPECT_FALSE(IsCharStart(ch, 1));
    EXPECT_TRUE(IsCharStart("a" + ch, 3));
    // Ends.
    EXPECT_FALSE(EndsWithChar("a" + ch, c.trail));
    EXPECT_TRUE(EndsWithChar(ch + t, c.trail));
    EXPECT_FALSE(EndsWithAnyChar(ch, set));
    EXPECT_FALSE(EndsWithSeparator("C:" + ch));
    EXPECT_TRUE(EndsWithSeparator(ch + "\\"));
    EXPECT_EQ(FindLastSeparator("a\\" + ch + ch), 1u);
    // Splits and trims.
    EXPECT_EQ(SplitChars(ch + t + ch, c.trail), (std::vector<std::string_view>{ch, ch}));
    EXPECT_EQ(SplitChars(t + ch + ch, c.trail), (std::vector<std::string_view>{"", ch + ch}));
    EXPECT_EQ(TrimEndChars(ch + ch, t), ch + ch);
    EXPECT_EQ(TrimEndChars(ch + t + t, t), ch);
    EXPECT_EQ(TrimChars(t + ch + t, t), ch);
    EXPECT_EQ(ReplaceChar(t + ch + t, c.trail, '#'), "#" + ch + "#");
    // Case.
    EXPECT_EQ(AsciiLower("AB" + ch), "ab" + ch);
    EXPECT_EQ(AsciiUpper("ab" + ch), "AB" + ch);
    EXPECT_TRUE(EqualsAsciiNoCase("Q" + ch, "q" + ch));
    EXPECT_TRUE(StartsWithAsciiNoCase(ch + "Tmp", ch + "tMP"));
    EXPECT_TRUE(EndsWithAsciiNoCase("x" + ch + ".Tmp", ".TMP"));
    EXPECT_FALSE(EndsWithAsciiNoCase("x" + ch, t));
    EXPECT_FALSE(StartsWithAsciiNoCase(ch, ch.substr(0, 1)));
  }
}

TEST(AnsiCharsTest, CaseFoldingKeepsCharactersWhoseSecondByteIsALetter) {
  const std::string upper = "\xB0\x41", lower = "\xB0\x61";  // two characters, not one in two cases
  EXPECT_FALSE(EqualsAsciiNoCase(upper, lower));
  EXPECT_EQ(AsciiLower(upper), upper);
  EXPECT_EQ(AsciiUpper(lower), lower);
  const std::string all = DoubleByteAll(false);
  EXPECT_EQ(AsciiLower(all), all);
  EXPECT_EQ(AsciiUpper(all), all);
}

TEST(AnsiCharsTest, EdgesOfTheText) {
  EXPECT_EQ(SplitChars("", '|'), (std::vector<std::string_view>{""}));
  EXPECT_EQ(SplitChars("a||", '|'), (std::vector<std::string_view>{"a", "", ""}));
  EXPECT_FALSE(EndsWithChar("", '\\'));
  EXPECT_FALSE(EndsWithSeparator(""));
  EXPECT_EQ(FindText("ab", ""), 0u);
  EXPECT_EQ(FindText("ab", "", 2), 2u);
  EXPECT_EQ(FindText("ab", "", 3), npos);
  EXPECT_EQ(TrimBlanks(" \t\xDF\x5C\r\n"), "\xDF\x5C");
  EXPECT_EQ(TrimChars("\\\\", "\\"), "");
  // A lead byte at the very end is a broken character of its own: walks step over it and
  // stop.
  const std::string broken = "a\\\xDF";
  EXPECT_EQ(CharLength(broken, 2), 1u);
  EXPECT_EQ(FindLastChar(broken, '\\'), 1u);
  EXPECT_FALSE(EndsWithSeparator(broken));
  EXPECT_TRUE(EndsWithSeparator(broken.substr(0, 2)));
  EXPECT_EQ(AsciiUpper(broken), "A\\\xDF");
  // Only a last byte that opens a character with no second byte leaves the text inside one.
  const struct {
    std::string_view text;
    bool inside;
  } ends[] = {{"", false},          {"a", false},        {"\x81", true},  {"a\xFE", true},
              {"\xDF\x5C", false}, {"\xDF\x81", false}, {"\xDF\xDF\x81", true},
              {"\x80", false},      {"\xFF", false}};
  for (const auto& e : ends) {
    SCOPED_TRACE(std::string(e.text));
    EXPECT_EQ(EndsInsideChar(e.text), e.inside);
  }
}

TEST(AnsiCharsTest, CutsKeepWholeCharacters) {
  struct Case {
    std::string_view text;
    size_t max_bytes;
    std::string_view kept;
  };
  const Case cases[] = {
      {"ab\xDF\x5C", 4, "ab\xDF\x5C"},  // the whole text fits
      {"ab\xDF\x5C", 3, "ab"},          // the limit falls inside a character
      {"ab\xDF\x5C", 2, "ab"},
      {"\xDF\x5C" "c", 1, ""},
      {"abc", 0, ""},
      {"a\xDF", 2, "a\xDF"},            // a broken last character is one byte long
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutToWholeChars(c.text, c.max_bytes), c.kept) << c.text << " / " << c.max_bytes;
  }
}

// The path functions of both file-system backends keep a name ending in any of the table's
// characters whole: it gets its separator, it is one component, and the file is found.
TEST(DoubleBytePathsTest, NamesEndingInDoubleByteCharactersAreOneComponent) {
  const qv::testing::ScratchFolder scratch;
  const std::string sep(1, PathSeparator());
  for (const DoubleByteCase& c : DoubleByteTable()) {
    SCOPED_TRACE(c.utf8);
    const std::string name = std::string("d") + c.ansi;
    const std::string folder = JoinPath(scratch.path(), name);
    EXPECT_EQ(folder, scratch.path() + sep + name);
    EXPECT_EQ(WithTrailingSeparator(folder), folder + sep);
    EXPECT_EQ(ParentPath(folder + sep), scratch.path());
    EXPECT_EQ(FileName(folder), name);
    ASSERT_TRUE(CreateDirectories(folder + sep + name));
    const std::string file = JoinPath(folder, c.ansi + std::string(".") + c.ansi);
    WriteWholeFile(file, c.ansi);
    EXPECT_EQ(ReadWholeFile(file), c.ansi);
    EXPECT_EQ(ParentPath(file), folder);
    const std::vector<DirectoryEntry> entries = ListDirectory(WithTrailingSeparator(folder));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].name == name || entries[1].name == name);
    EXPECT_TRUE(DirectoryExists(folder + sep + name + sep));
  }
}

}  // namespace
}  // namespace qv::platform
