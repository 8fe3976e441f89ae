// Names with no ANSI form written as readable ANSI text.
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"

namespace qv::platform {
namespace {

TEST(ShownTextTest, UnconvertibleCharactersAndBytesAreSpelledOut) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
    std::string shown_utf8;  // the expected ANSI result, written as UTF-8
  } cases[] = {
      {"a.txt", u"a.txt", "a.txt"},
      {"\xE4\xB8\xAD.txt", u"\u4E2D.txt", "\xE4\xB8\xAD.txt"},  // 中 has a CP936 form
      {"\xF0\x9F\x98\x80.txt", u"\U0001F600.txt", "<U+1F600>.txt"},
      {"\xED\x95\x9C\xE4\xB8\xAD", u"\uD55C\u4E2D", "<U+D55C>\xE4\xB8\xAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown_utf8);
    EXPECT_EQ(Utf8ShownAsAnsi(c.utf8), Utf8ToAnsi(c.shown_utf8));
    EXPECT_EQ(Utf16ShownAsAnsi(c.utf16), Utf8ToAnsi(c.shown_utf8));
  }
  // What is not text at all: stray bytes, a cut sequence, an overlong form, lone surrogates.
  EXPECT_EQ(Utf8ShownAsAnsi("a\xFF" "b"), "a<0xFF>b");
  EXPECT_EQ(Utf8ShownAsAnsi("\xE4\xB8"), "<0xE4><0xB8>");
  EXPECT_EQ(Utf8ShownAsAnsi("\xC0\xAF"), "<0xC0><0xAF>");
  EXPECT_EQ(Utf16ShownAsAnsi(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a<U+D800>b");
  EXPECT_EQ(Utf16ShownAsAnsi(std::u16string(1, char16_t(0xDC00))), "<U+DC00>");
}

}  // namespace
}  // namespace qv::platform
