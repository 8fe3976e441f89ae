// Code pages through the C library's iconv, with the ANSI code page's user-defined areas mapped
// here because the C library's converter refuses them. Well-formed text takes the converter's
// remembered answers (code_page_fast.h); everything else goes to the converter itself.
#include <errno.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/code_page_fast.h"
#include "platform/code_page_user_area.h"

namespace qv::platform {
namespace {

constexpr TextEncoding kAnsi = TextEncoding::kAnsi;
constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
constexpr TextEncoding kUtf16 = TextEncoding::kUtf16;

// The calling thread's conversion descriptor for one pair of encodings, opened once and put
// back in its initial state before each use.
iconv_t Descriptor(TextEncoding from, TextEncoding to) {
  struct Entry {
    TextEncoding from;
    TextEncoding to;
    iconv_t cd;
  };
  struct Cache {
    std::vector<Entry> entries;
    ~Cache() {
      for (const Entry& e : entries) iconv_close(e.cd);
    }
  };
  static thread_local Cache cache;
  for (const Entry& e : cache.entries) {
    if (e.from == from && e.to == to) {
      iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
      return e.cd;
    }
  }
  iconv_t cd = iconv_open(ConverterName(to), ConverterName(from));
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw CodePageError(std::string("no conversion from ") + ConverterName(from) + " to " +
                            ConverterName(to),
                        0);
  }
  cache.entries.push_back(Entry{from, to, cd});
  return cd;
}

// One conversion. In lossy mode an offending input unit of `unit` bytes is replaced by '?' in
// the target encoding and skipped. `base` is the input's offset in the whole text, for errors.
std::string Convert(TextEncoding from, TextEncoding to, const char* in, size_t in_len, bool lossy,
                    size_t unit, size_t base = 0) {
  std::string out;
  if (ConvertWellFormed(from, to, std::string_view(in, in_len), &out)) return out;
  iconv_t cd = Descriptor(from, to);
  out.resize(in_len * 2 + 16);
  char* in_ptr = const_cast<char*>(in);
  size_t in_left = in_len;
  size_t used = 0;
  auto put_replacement = [&]() {
    out.resize(used);
    out.push_back('?');
    if (to == kUtf16) out.push_back('\0');
    used = out.size();
    out.resize(used + in_left * 2 + 16);
  };
  while (true) {
    char* out_ptr = out.data() + used;
    size_t out_left = out.size() - used;
    size_t rc = in_left == 0 ? iconv(cd, nullptr, nullptr, &out_ptr, &out_left)
                             : iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    used = out.size() - out_left;
    if (rc != static_cast<size_t>(-1)) {
      if (in_left == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    const size_t offset = base + in_len - in_left;
    if (!lossy) {
      throw CodePageError(std::string("text is not valid ") + ConverterName(from) +
                              " or has no " + ConverterName(to) +
                              " form at byte " + std::to_string(offset),
                          offset);
    }
    // EILSEQ or EINVAL (truncated sequence at the end): replace one unit and go on.
    const size_t skip = in_left < unit ? in_left : unit;
    in_ptr += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    put_replacement();
    if (in_left == 0) break;
  }
  out.resize(used);
  return out;
}

// Appends a converted run; the first run is taken over, not copied.
void Append(std::string&& run, std::string* out) {
  if (out->empty()) {
    *out = std::move(run);
  } else {
    *out += run;
  }
}

std::u16string ToU16(const std::string& bytes) {
  std::u16string s(bytes.size() / 2, u'\0');
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}


// Appends one character below U+10000 in UTF-8 or UTF-16LE.
void AppendChar(char16_t ch, TextEncoding to, std::string* out) {
  if (to == kUtf16) {
    out->push_back(static_cast<char>(ch & 0xFF));
    out->push_back(static_cast<char>(ch >> 8));
    return;
  }
  out->push_back(static_cast<char>(0xE0 | (ch >> 12)));
  out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
  out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
}

// ANSI to UTF-8 or UTF-16LE: the runs between user-defined codes go through iconv.
std::string FromAnsi(TextEncoding to, std::string_view ansi, bool lossy) {
  std::string out;
  if (ConvertWellFormed(kAnsi, to, ansi, &out)) return out;  // no user-defined code in it
  size_t run = 0;
  auto flush = [&](size_t end) {
    if (end > run) Append(Convert(kAnsi, to, ansi.data() + run, end - run, lossy, 1, run), &out);
  };
  size_t i = 0;
  while (i + 1 < ansi.size()) {
    const auto lead = static_cast<uint8_t>(ansi[i]);
    if (lead < 0x81 || lead == 0xFF) {
      ++i;
      continue;
    }
    char16_t ch;
    if (UserAreaToUnicode(lead, static_cast<uint8_t>(ansi[i + 1]), &ch)) {
      flush(i);
      AppendChar(ch, to, &out);
      run = i + 2;
    }
    i += 2;
  }
  flush(ansi.size());
  return out;
}

// The private-use character that starts at `p` in UTF-8, when it is one of the user areas'.
bool Utf8UserAreaChar(std::string_view utf8, size_t i, char16_t* ch) {
  if (i + 2 >= utf8.size() || static_cast<uint8_t>(utf8[i]) != 0xEE) return false;
  const auto b1 = static_cast<uint8_t>(utf8[i + 1]);
  const auto b2 = static_cast<uint8_t>(utf8[i + 2]);
  if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
  *ch = static_cast<char16_t>(0xE000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
  return *ch <= kUserAreaLast;
}

void AppendUserArea(char16_t ch, std::string* out) {
  uint8_t lead, trail;
  UnicodeToUserArea(ch, &lead, &trail);
  out->push_back(static_cast<char>(lead));
  out->push_back(static_cast<char>(trail));
}

std::string Utf8ToAnsiMapped(std::string_view utf8, bool lossy) {
  std::string out;
  if (ConvertWellFormed(kUtf8, kAnsi, utf8, &out)) return out;  // no user-defined character
  size_t run = 0;
  auto flush = [&](size_t end) {
    if (end > run) Append(Convert(kUtf8, kAnsi, utf8.data() + run, end - run, lossy, 1, run), &out);
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    char16_t ch;
    if (!Utf8UserAreaChar(utf8, i, &ch)) continue;
    flush(i);
    AppendUserArea(ch, &out);
    run = i + 3;
    i += 2;
  }
  flush(utf8.size());
  return out;
}

std::string Utf16ToAnsiMapped(std::u16string_view utf16, bool lossy) {
  std::string out;
  if (ConvertWellFormed(kUtf16, kAnsi,
                        std::string_view(reinterpret_cast<const char*>(utf16.data()),
                                         utf16.size() * 2),
                        &out)) {
    return out;  // no user-defined character in it
  }
  size_t run = 0;
  auto flush = [&](size_t end) {
    if (end > run) {
      Append(Convert(kUtf16, kAnsi, reinterpret_cast<const char*>(utf16.data() + run),
                     (end - run) * 2, lossy, 2, run * 2),
             &out);
    }
  };
  for (size_t i = 0; i < utf16.size(); ++i) {
    if (utf16[i] < kUserAreaFirst || utf16[i] > kUserAreaLast) continue;
    flush(i);
    AppendUserArea(utf16[i], &out);
    run = i + 1;
  }
  flush(utf16.size());
  return out;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) { return FromAnsi(kUtf8, ansi, false); }
std::string Utf8ToAnsi(std::string_view utf8) { return Utf8ToAnsiMapped(utf8, false); }
std::u16string AnsiToUtf16(std::string_view ansi) { return ToU16(FromAnsi(kUtf16, ansi, false)); }
std::string Utf16ToAnsi(std::u16string_view utf16) { return Utf16ToAnsiMapped(utf16, false); }
std::u16string Utf8ToUtf16(std::string_view utf8) {
  return ToU16(Convert(kUtf8, kUtf16, utf8.data(), utf8.size(), false, 1));
}
std::string Utf16ToUtf8(std::u16string_view utf16) {
  return Convert(kUtf16, kUtf8, reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 false, 2);
}
std::string AnsiToUtf8Lossy(std::string_view ansi) { return FromAnsi(kUtf8, ansi, true); }
std::string Utf16ToAnsiLossy(std::u16string_view utf16) {
  return Utf16ToAnsiMapped(utf16, true);
}

std::string Utf8ToAnsiLossy(std::string_view utf8) {
  // Nearly every text has an ANSI form, and then the strict conversion (which takes the
  // remembered answers first) gives the same bytes. Which characters of UTF-8 text have that
  // form does not depend on the way they travel.
  try {
    return Utf8ToAnsiMapped(utf8, false);
  } catch (const CodePageError&) {
    // some character has no form (or the text is not UTF-8): counted per UTF-16 unit below
  }
  return Utf16ToAnsiLossy(Utf8ToUtf16(utf8));
}

void AnsiToUtf8(std::string_view ansi, std::string* utf8) {
  if (!ConvertWellFormed(kAnsi, kUtf8, ansi, utf8)) *utf8 = AnsiToUtf8(ansi);
}

void Utf8ThroughAnsi(std::string_view utf8, std::string* out) {
  if (!Utf8ThroughAnsiWellFormed(utf8, out)) *out = AnsiToUtf8(Utf8ToAnsiLossy(utf8));
}

bool IsUtf8(std::string_view text) {
  if (IsWellFormedUtf8(text)) return true;
  try {
    Utf8ToUtf16(text);
    return true;
  } catch (const CodePageError&) {
    return false;
  }
}

Utf8Check CheckUtf8(std::string_view text) {
  const Utf8Check check = CheckWellFormedUtf8(text);
  if (check != Utf8Check::kNotUtf8) return check;
  return IsUtf8(text) ? Utf8Check::kUtf8 : Utf8Check::kNotUtf8;
}

}  // namespace qv::platform
