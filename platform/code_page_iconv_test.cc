// The conversions checked against the C library's converter itself: whatever shortcut they
// take, every text must come out as the converter alone makes it, and every refused text must
// be refused at the same byte (the user-defined areas, which the converter refuses and we map,
// aside).
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/code_page_user_area.h"

namespace qv::platform {
namespace {

// "宋体" in CP936 and UTF-8.
const std::string kSongtiAnsi = "\xCB\xCE\xCC\xE5";
const std::string kSongtiUtf8 = "\xE5\xAE\x8B\xE4\xBD\x93";

// A strict conversion's outcome: the converted bytes, or the offset of the first refused unit.
struct Reference {
  bool ok;
  std::string out;
  size_t error_at;
};

Reference Iconv(const char* from, const char* to, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(in.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(in.data());
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {false, "", in.size() - in_left};
  out.resize(out.size() - out_left);
  return {true, out, 0};
}

std::string Bytes(std::u16string_view utf16) {
  return std::string(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
}

// Runs one of our strict conversions and describes its result like Reference.
template <typename Convert>
Reference Ours(Convert convert) {
  try {
    return {true, convert(), 0};
  } catch (const CodePageError& e) {
    return {false, "", e.offset()};
  }
}

void ExpectSame(const Reference& ours, const Reference& reference, const std::string& what) {
  EXPECT_EQ(ours.ok, reference.ok) << what;
  if (ours.ok && reference.ok) {
    EXPECT_EQ(ours.out, reference.out) << what;
  } else if (!ours.ok && !reference.ok) {
    EXPECT_EQ(ours.error_at, reference.error_at) << what;
  }
}

std::string Hex(std::string_view bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    s += b;
  }
  return s;
}

// The same text through every strict conversion whose source it is meant for, against the
// converter alone.
void ExpectAnsiLikeConverter(const std::string& ansi) {
  ExpectSame(Ours([&] { return AnsiToUtf8(ansi); }), Iconv("CP936", "UTF-8", ansi), "A>8 " + Hex(ansi));
  ExpectSame(Ours([&] { return Bytes(AnsiToUtf16(ansi)); }), Iconv("CP936", "UTF-16LE", ansi),
             "A>16 " + Hex(ansi));
}

void ExpectUtf8LikeConverter(const std::string& utf8) {
  ExpectSame(Ours([&] { return Utf8ToAnsi(utf8); }), Iconv("UTF-8", "CP936", utf8), "8>A " + Hex(utf8));
  ExpectSame(Ours([&] { return Bytes(Utf8ToUtf16(utf8)); }), Iconv("UTF-8", "UTF-16LE", utf8),
             "8>16 " + Hex(utf8));
}

void ExpectUtf16LikeConverter(const std::u16string& utf16) {
  const std::string bytes = Bytes(utf16);
  ExpectSame(Ours([&] { return Utf16ToAnsi(utf16); }), Iconv("UTF-16LE", "CP936", bytes),
             "16>A " + Hex(bytes));
  ExpectSame(Ours([&] { return Utf16ToUtf8(utf16); }), Iconv("UTF-16LE", "UTF-8", bytes),
             "16>8 " + Hex(bytes));
}

std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(CodePageTest, EverySingleAndDoubleByteCodeConvertsAsTheConverterDoes) {
  for (int lead = 0; lead < 0x100; ++lead) {
    const std::string one(1, static_cast<char>(lead));
    ExpectAnsiLikeConverter(one);
    ExpectAnsiLikeConverter("a" + one + " " + kSongtiAnsi);  // no user-defined pair formed
    if (lead < 0x81) continue;
    for (int trail = 0; trail < 0x100; ++trail) {
      char16_t user;
      if (UserAreaToUnicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), &user)) continue;
      const std::string code = one + static_cast<char>(trail);
      ExpectAnsiLikeConverter(code);
      ExpectAnsiLikeConverter(kSongtiAnsi + "a" + code + "b");
    }
  }
}

TEST(CodePageTest, EveryCharacterConvertsAsTheConverterDoes) {
  for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 31) {
    if (c >= kUserAreaFirst && c <= kUserAreaLast) continue;
    // UTF-8 of a surrogate is not UTF-8; the converters must refuse it alike.
    const std::string utf8 = Utf8Of(c);
    ExpectUtf8LikeConverter(utf8);
    ExpectUtf8LikeConverter("\xE5\xAE\x8B" "a" + utf8 + "b");
    std::u16string utf16;
    if (c < 0x10000) {
      utf16 = std::u16string(1, static_cast<char16_t>(c));
    } else {
      utf16 = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
               static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    }
    ExpectUtf16LikeConverter(utf16);
    ExpectUtf16LikeConverter(u"宋a" + utf16 + u"b");
  }
}

// Malformed text at the start, amid and at the end of ASCII and Chinese text.
TEST(CodePageTest, MalformedTextIsRefusedWhereTheConverterRefusesIt) {
  const std::string bad_utf8[] = {
      "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xC2\x41", "\xE0\x80\x80", "\xE0\x9F\xBF",
      "\xE4\xB8", "\xE4\x41\x80", "\xED\xA0\x80", "\xED\xBF\xBF", "\xEF\xBF\xBE", "\xF0\x8F\xBF\xBF",
      "\xF0\x90\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF"};
  for (const std::string& bad : bad_utf8) {
    ExpectUtf8LikeConverter(bad);
    ExpectUtf8LikeConverter("ab" + bad + "cd");
    ExpectUtf8LikeConverter(kSongtiUtf8 + bad);
    ExpectUtf8LikeConverter(bad + kSongtiUtf8);
  }
  const std::u16string bad_utf16[] = {u"\xD800", u"\xDBFF", u"\xDC00", u"\xDFFF",
                                      std::u16string{0xD800, 0xD800}, std::u16string{0xDC00, 0xD800},
                                      std::u16string{0xD800, u'a'}, u"\xFFFE", u"\xFEFF"};
  for (const std::u16string& bad : bad_utf16) {
    ExpectUtf16LikeConverter(bad);
    ExpectUtf16LikeConverter(u"ab" + bad + u"cd");
    ExpectUtf16LikeConverter(u"宋体" + bad);
    ExpectUtf16LikeConverter(bad + u"宋体");
  }
  const std::string bad_ansi[] = {"\xFF", "\x81", "\x81\x30", "\xA1\x7F", "\xFE\xFF", "\x80"};
  for (const std::string& bad : bad_ansi) {
    ExpectAnsiLikeConverter("ab" + bad + "cd");
    ExpectAnsiLikeConverter(kSongtiAnsi + bad);
    ExpectAnsiLikeConverter(bad + kSongtiAnsi);
  }
}

// The lossy forms put one '?' per refused unit and keep everything else, whatever path the
// rest of the text takes.
TEST(CodePageTest, LossyFormsReplaceEachRefusedUnit) {
  struct AnsiCase {
    std::string ansi, utf8;
  } ansi_cases[] = {
      {"plain", "plain"},
      {kSongtiAnsi, kSongtiUtf8},
      {"a\xFF" + kSongtiAnsi, "a?" + kSongtiUtf8},
      {kSongtiAnsi + "\x81", kSongtiUtf8 + "?"},
      {"\x81\x30" + kSongtiAnsi, "?0" + kSongtiUtf8},
      {"\xAA\xA1\xFF", "\xEE\x80\x80?"},
  };
  for (const AnsiCase& c : ansi_cases) EXPECT_EQ(AnsiToUtf8Lossy(c.ansi), c.utf8) << Hex(c.ansi);
  struct WideCase {
    std::u16string utf16;
    std::string ansi;
  } wide_cases[] = {
      {u"plain", "plain"},
      {u"宋体", kSongtiAnsi},
      {u"宋\u0E01体", "\xCB\xCE?\xCC\xE5"},
      {u"a\U0001F600b", "a??b"},
      {std::u16string{u'a', 0xD800}, "a?"},
      {std::u16string{0xDC00, u'b'}, "?b"},
      {u"\uE000\u0E01", "\xAA\xA1?"},
  };
  for (const WideCase& c : wide_cases) {
    EXPECT_EQ(Utf16ToAnsiLossy(c.utf16), c.ansi) << Hex(Bytes(c.utf16));
  }
}

// UTF-8 straight to ANSI says what going through UTF-16 says, '?' per UTF-16 unit included,
// and IsUtf8 says what the strict conversion says.
TEST(CodePageTest, Utf8ToAnsiLossyMatchesTheWayThroughUtf16) {
  const std::string texts[] = {"", "plain", kSongtiUtf8, "a\xE0\xB8\x81" "b", "a\xF0\x9F\x98\x80" "b",
                               "\xEE\x80\x80" + kSongtiUtf8 + "\xEE\x9D\xA5", "\xE2\x82\xAC 5"};
  for (const std::string& text : texts) {
    EXPECT_EQ(Utf8ToAnsiLossy(text), Utf16ToAnsiLossy(Utf8ToUtf16(text))) << Hex(text);
    EXPECT_TRUE(IsUtf8(text)) << Hex(text);
  }
  const std::string not_utf8[] = {"\xC3", "a\xFF" "b", "\xED\xA0\x80", kSongtiUtf8 + "\xE4\xB8"};
  for (const std::string& text : not_utf8) {
    EXPECT_THROW(Utf8ToAnsiLossy(text), CodePageError) << Hex(text);
    EXPECT_FALSE(IsUtf8(text)) << Hex(text);
  }
}

// The forms into a kept string give what the plain forms give, and UTF-8 through ANSI is
// exactly the way through the ANSI text, for every character alone and amid other text; the
// kept string is reused from one text to the next, as a run of rows reuses it.
TEST(CodePageTest, FormsIntoAKeptStringMatchThePlainForms) {
  std::string kept(300, 'x');
  for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 4093) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    for (const std::string& text : {Utf8Of(c), kSongtiUtf8 + "a" + Utf8Of(c) + "b"}) {
      const std::string ansi = Utf8ToAnsiLossy(text);
      Utf8ThroughAnsi(text, &kept);
      ASSERT_EQ(kept, AnsiToUtf8(ansi)) << Hex(text);
      AnsiToUtf8(ansi, &kept);
      ASSERT_EQ(kept, AnsiToUtf8(ansi)) << Hex(text);
    }
  }
  const std::string long_text(400, 'a');
  Utf8ThroughAnsi(long_text + kSongtiUtf8, &kept);
  EXPECT_EQ(kept, long_text + kSongtiUtf8);
  EXPECT_THROW(Utf8ThroughAnsi("a\xFF", &kept), CodePageError);
}

// The one-pass check says what IsUtf8 says, and says a text comes back unchanged through ANSI
// only when it does: for every character alone and amid other text. Plain and Chinese text
// are known to come back unchanged; a character without an ANSI form is not.
TEST(CodePageTest, CheckUtf8AgreesWithTheWayThroughAnsi) {
  std::string back;
  for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 4093) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    for (const std::string& text : {Utf8Of(c), kSongtiUtf8 + "a" + Utf8Of(c) + "b"}) {
      const Utf8Check check = CheckUtf8(text);
      ASSERT_NE(check, Utf8Check::kNotUtf8) << Hex(text);
      if (check == Utf8Check::kSameThroughAnsi) {
        Utf8ThroughAnsi(text, &back);
        ASSERT_EQ(back, text) << Hex(text);
      }
    }
  }
  const struct {
    std::string text;
    Utf8Check check;
  } cases[] = {
      {"", Utf8Check::kSameThroughAnsi},
      {"plain 1.25m", Utf8Check::kSameThroughAnsi},
      {std::string(20, 'a') + kSongtiUtf8 + "\xE3\x80\x81", Utf8Check::kSameThroughAnsi},
      {kSongtiUtf8 + "\xE0\xB8\x81", Utf8Check::kUtf8},
      {"a\xF0\x9F\x98\x80", Utf8Check::kUtf8},
      {kSongtiUtf8 + "\xE4\xB8", Utf8Check::kNotUtf8},
      {"\xE0\xB8\x81\xFF", Utf8Check::kNotUtf8},
      {"\xED\xA0\x80", Utf8Check::kNotUtf8},
      {"\xC0\xAF", Utf8Check::kNotUtf8},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckUtf8(c.text), c.check) << Hex(c.text);
}

}  // namespace
}  // namespace qv::platform
