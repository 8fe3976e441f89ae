#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

// "宋体" in CP936 and UTF-8.
const std::string kSongtiAnsi = "\xCB\xCE\xCC\xE5";
const std::string kSongtiUtf8 = "\xE5\xAE\x8B\xE4\xBD\x93";

TEST(CodePageTest, ChineseRoundTrips) {
  EXPECT_EQ(AnsiToUtf8(kSongtiAnsi), kSongtiUtf8);
  EXPECT_EQ(Utf8ToAnsi(kSongtiUtf8), kSongtiAnsi);
  EXPECT_EQ(AnsiToUtf16(kSongtiAnsi), u"宋体");
  EXPECT_EQ(Utf16ToAnsi(u"宋体"), kSongtiAnsi);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Qavel消息")), "Qavel消息");
}

TEST(CodePageTest, EmptyAndZeroBytesPass) {
  EXPECT_EQ(AnsiToUtf8(""), "");
  EXPECT_EQ(AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(CodePageTest, InvalidInputIsAnErrorNotACrash) {
  // A lead byte without its trail byte, at the end and in the middle; 0xFF is never valid.
  const std::string cases[] = {"\xCB", "ab\xCB", "\xFF", "\xCB\x20\xCB"};
  for (const std::string& bad : cases) {
    EXPECT_THROW(AnsiToUtf8(bad), CodePageError) << bad;
    EXPECT_FALSE(AnsiToUtf8Lossy(bad).empty());
  }
  EXPECT_THROW(Utf8ToAnsi("\xC3"), CodePageError);
  // A character with no CP936 form.
  EXPECT_THROW(Utf16ToAnsi(u"\u0E01"), CodePageError);
  EXPECT_EQ(Utf16ToAnsiLossy(u"a\u0E01b"), "a?b");
  try {
    AnsiToUtf8("ab\xFF");
    FAIL();
  } catch (const CodePageError& e) {
    EXPECT_EQ(e.offset(), 2u);
  }
}

TEST(CodePageTest, LargeTextConverts) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += kSongtiAnsi;
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(big)), big);
}

}  // namespace
}  // namespace qv::platform
