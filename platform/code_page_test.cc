#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/code_page_user_area.h"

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
  // The lossy form puts '?' for each byte that does not convert and keeps the rest.
  struct Case {
    std::string bad;
    std::string lossy;
  } cases[] = {{"\xCB", "?"}, {"ab\xCB", "ab?"}, {"\xFF", "?"}, {"\xCB\x20\xCB", "? ?"}};
  for (const Case& c : cases) {
    EXPECT_THROW(AnsiToUtf8(c.bad), CodePageError) << c.bad;
    EXPECT_EQ(AnsiToUtf8Lossy(c.bad), c.lossy) << c.bad;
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

// The three user-defined areas: every code, in order, maps to the next private-use character,
// and back, through UTF-8 and UTF-16, also amid ordinary text.
TEST(CodePageTest, UserDefinedAreasRoundTripAsPrivateUseCharacters) {
  struct Area {
    uint8_t lead_first, lead_last;
    char16_t first_char;
    bool wide_trail;  // trail 40-7E, 80-A0 instead of A1-FE
  };
  const Area areas[] = {{0xAA, 0xAF, 0xE000, false},
                        {0xF8, 0xFE, 0xE234, false},
                        {0xA1, 0xA7, 0xE4C6, true}};
  char16_t expected = 0;
  for (const Area& area : areas) {
    expected = area.first_char;
    std::string ansi;
    std::u16string wide;
    for (int lead = area.lead_first; lead <= area.lead_last; ++lead) {
      for (int trail = area.wide_trail ? 0x40 : 0xA1; trail <= (area.wide_trail ? 0xA0 : 0xFE);
           ++trail) {
        if (trail == 0x7F) continue;
        ansi += static_cast<char>(lead);
        ansi += static_cast<char>(trail);
        wide += expected++;
      }
    }
    SCOPED_TRACE(static_cast<int>(area.first_char));
    EXPECT_EQ(AnsiToUtf16(ansi), wide);
    EXPECT_EQ(Utf16ToAnsi(wide), ansi);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi);
    EXPECT_EQ(Utf8ToUtf16(AnsiToUtf8(ansi)), wide);
    EXPECT_EQ(AnsiToUtf8Lossy(ansi), AnsiToUtf8(ansi));
    EXPECT_EQ(Utf16ToAnsiLossy(wide), ansi);
  }
  EXPECT_EQ(expected, kUserAreaLast + 1);  // the areas end where the mapping ends

  // Amid ordinary text, at either end and back to back.
  const std::string mixed = "\xAA\xA1" + kSongtiAnsi + "a\xFE\xFE\xA1\x40" + kSongtiAnsi + "\xA7\xA0";
  const std::u16string mixed_wide = u"\uE000宋体a\uE4C5\uE4C6宋体\uE765";
  EXPECT_EQ(AnsiToUtf16(mixed), mixed_wide);
  EXPECT_EQ(Utf16ToAnsi(mixed_wide), mixed);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(mixed)), mixed);
  // Codes beside the areas keep what the C library does with them: A1A1 is the ideographic
  // space, A17F has no character at all.
  EXPECT_EQ(AnsiToUtf16("\xA1\xA1"), u"\u3000");
  EXPECT_THROW(AnsiToUtf16("\xA1\x7F"), CodePageError);
  EXPECT_THROW(Utf16ToAnsi(u"\uE766"), CodePageError);
  // Errors after a mapped code still name the byte where they are.
  try {
    AnsiToUtf8("\xAA\xA1" "ab\xFF");
    FAIL();
  } catch (const CodePageError& e) {
    EXPECT_EQ(e.offset(), 4u);
  }
}

}  // namespace
}  // namespace qv::platform
