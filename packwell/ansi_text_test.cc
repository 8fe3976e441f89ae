#include "packwell/ansi_text.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"

namespace qv::packwell {
namespace {

using platform::Ansi;

TEST(AnsiTextTest, FoldCaseKeepsDoubleByteCharacters) {
  // Second bytes that are ASCII capitals belong to their character and must stay as they are:
  // 0x81 0x41 and 0xB0 0x41 are two characters, 0x81 0x61 another one.
  const std::string a1 = "\x81\x41", a2 = "\xB0\x41";
  EXPECT_EQ(FoldCase("ABC" + a1 + "Def" + a2), "abc" + a1 + "def" + a2);
  // A double-byte character whose second byte is no letter, as a plain one.
  const std::string yi = Ansi("艺");
  ASSERT_EQ(yi.size(), 2u);
  EXPECT_EQ(FoldCase("X" + yi), "x" + yi);
  EXPECT_TRUE(EqualNoCase("Temp.ZIP", "temp.zip"));
  EXPECT_FALSE(EqualNoCase("temp.zip", "temp.zi"));
  EXPECT_FALSE(EqualNoCase("T" + a1, "t\x81\x61"));
}

TEST(AnsiTextTest, WildcardMatching) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "noext", true},   {"*", "a.b", true},          {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true},   {"a?c", "ac", false},
      {"*b*", "abc", true},     {"FileHeadStruc", "fileheadstruc", true},
      {"x*.gc", "x1.gc", true}, {"x*.gc", "y1.gc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.mask, c.name), c.match) << c.mask << " " << c.name;
  }
  // One '?' takes a whole double-byte character.
  EXPECT_TRUE(WildcardMatch("?.txt", Ansi("表.txt")));
}

TEST(AnsiTextTest, SeparatorsAndParts) {
  // 0x5C as the second byte of a double-byte character is not a backslash.
  const std::string with_5c = "\x81\x5C";
  EXPECT_EQ(BackslashesToSlashes("a\\b" + with_5c), "a/b" + with_5c);
  EXPECT_EQ(FileNamePart("d\\e/f" + with_5c), "f" + with_5c);
  EXPECT_EQ(FileNamePart("plain"), "plain");
  EXPECT_EQ(ExtensionOf("dir.x/name"), "");
  EXPECT_EQ(ExtensionOf("a.tar.GZ"), ".GZ");
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
}

}  // namespace
}  // namespace qv::packwell
