// Code pages through the Windows conversion functions, with code page 936 as the ANSI code
// page whatever the machine's own setting is.
#include <windows.h>

#include <string>

#include "platform/code_page.h"
#include "platform/code_page_user_area.h"

namespace qv::platform {
namespace {

constexpr UINT kAnsi = 936;

// Offset of the first byte that does not start a well-formed CP936 unit, or npos. A lead byte
// (0x81 to 0xFE) takes a trail byte of 0x40 to 0xFE other than 0x7F; 0xFF never appears.
size_t FirstMalformedAnsi(std::string_view ansi) {
  for (size_t i = 0; i < ansi.size(); ++i) {
    const auto b = static_cast<unsigned char>(ansi[i]);
    if (b == 0xFF) return i;
    if (b < 0x81) continue;
    if (i + 1 >= ansi.size()) return i;
    const auto t = static_cast<unsigned char>(ansi[i + 1]);
    if (t < 0x40 || t == 0x7F || t == 0xFF) return i;
    ++i;
  }
  return std::string_view::npos;
}

// Length of the CP936 unit at ansi[i] (1 or 2 bytes, cut at the end of the text).
size_t AnsiUnitLength(std::string_view ansi, size_t i) {
  const auto b = static_cast<unsigned char>(ansi[i]);
  return b >= 0x81 && b <= 0xFE && i + 1 < ansi.size() ? 2 : 1;
}

[[noreturn]] void Fail(const char* from, const char* to, size_t offset) {
  throw CodePageError(std::string("text is not valid ") + from + " or has no " + to +
                          " form at byte " + std::to_string(offset),
                      offset);
}

// Multi-byte to UTF-16; false when the OS reports a unit it cannot map.
bool ToWide(UINT code_page, std::string_view in, std::u16string* out) {
  out->clear();
  if (in.empty()) return true;
  const int size = static_cast<int>(in.size());
  const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, in.data(), size,
                               reinterpret_cast<wchar_t*>(out->data()), n) == n;
}

// UTF-16 to multi-byte; false when a character has no form in the target (or, for UTF-8, is
// a lone surrogate).
bool FromWide(UINT code_page, std::u16string_view in, std::string* out) {
  out->clear();
  if (in.empty()) return true;
  const auto* data = reinterpret_cast<const wchar_t*>(in.data());
  const int size = static_cast<int>(in.size());
  const DWORD flags = code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = code_page == CP_UTF8 ? nullptr : &used_default;
  const int n = ::WideCharToMultiByte(code_page, flags, data, size, nullptr, 0, nullptr, used);
  if (n <= 0 || used_default) return false;
  out->resize(static_cast<size_t>(n));
  return ::WideCharToMultiByte(code_page, flags, data, size, out->data(), n, nullptr, used) == n &&
         !used_default;
}

// Offset in bytes of the first UTF-16 unit with no form in `code_page`.
size_t FirstUnconvertible(UINT code_page, std::u16string_view in) {
  std::string ignored;
  for (size_t i = 0; i < in.size(); ++i) {
    const size_t len = (in[i] >= 0xD800 && in[i] < 0xDC00 && i + 1 < in.size()) ? 2 : 1;
    if (!FromWide(code_page, in.substr(i, len), &ignored)) return i * 2;
    i += len - 1;
  }
  return 0;
}

// The system's code page maps more private-use characters than those of the user-defined
// areas; the system's text uses only the user-defined areas, so the rest is refused alike on
// every platform. Index of the first such character, or npos.
size_t FirstForeignPrivateUse(std::u16string_view wide) {
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] > kUserAreaLast && wide[i] <= 0xF8FF) return i;
  }
  return std::u16string_view::npos;
}

// Byte offset in `ansi` of the unit that became wide[index].
size_t AnsiOffsetOf(std::string_view ansi, size_t index) {
  size_t offset = 0;
  for (size_t n = 0; n < index && offset < ansi.size(); ++n) offset += AnsiUnitLength(ansi, offset);
  return offset;
}

std::u16string AnsiToWideStrict(std::string_view ansi) {
  const size_t bad = FirstMalformedAnsi(ansi);
  if (bad != std::string_view::npos) Fail("CP936", "UTF-16LE", bad);
  std::u16string wide;
  if (!ToWide(kAnsi, ansi, &wide)) {
    std::u16string ignored;
    for (size_t i = 0; i < ansi.size(); i += AnsiUnitLength(ansi, i)) {
      if (!ToWide(kAnsi, ansi.substr(i, AnsiUnitLength(ansi, i)), &ignored)) {
        Fail("CP936", "UTF-16LE", i);
      }
    }
    Fail("CP936", "UTF-16LE", 0);
  }
  const size_t foreign = FirstForeignPrivateUse(wide);
  if (foreign != std::u16string_view::npos) Fail("CP936", "UTF-16LE", AnsiOffsetOf(ansi, foreign));
  return wide;
}

std::u16string Utf8ToWideStrict(std::string_view utf8) {
  std::u16string wide;
  if (!ToWide(CP_UTF8, utf8, &wide)) {
    // Find the first byte from which no prefix converts.
    size_t good = 0;
    std::u16string ignored;
    for (size_t end = 1; end <= utf8.size(); ++end) {
      if (ToWide(CP_UTF8, utf8.substr(good, end - good), &ignored)) good = end;
      if (end - good > 4) break;
    }
    Fail("UTF-8", "UTF-16LE", good);
  }
  return wide;
}

std::string WideToStrict(UINT code_page, const char* to, std::u16string_view wide) {
  if (code_page == kAnsi) {
    const size_t foreign = FirstForeignPrivateUse(wide);
    if (foreign != std::u16string_view::npos) Fail("UTF-16LE", to, foreign * 2);
  }
  std::string out;
  if (!FromWide(code_page, wide, &out)) Fail("UTF-16LE", to, FirstUnconvertible(code_page, wide));
  return out;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  return WideToStrict(CP_UTF8, "UTF-8", AnsiToWideStrict(ansi));
}
std::string Utf8ToAnsi(std::string_view utf8) {
  return WideToStrict(kAnsi, "CP936", Utf8ToWideStrict(utf8));
}
std::u16string AnsiToUtf16(std::string_view ansi) { return AnsiToWideStrict(ansi); }
std::string Utf16ToAnsi(std::u16string_view utf16) { return WideToStrict(kAnsi, "CP936", utf16); }
std::u16string Utf8ToUtf16(std::string_view utf8) { return Utf8ToWideStrict(utf8); }
std::string Utf16ToUtf8(std::u16string_view utf16) {
  return WideToStrict(CP_UTF8, "UTF-8", utf16);
}

std::string AnsiToUtf8Lossy(std::string_view ansi) {
  std::u16string wide;
  std::u16string unit;
  for (size_t i = 0; i < ansi.size();) {
    size_t len = AnsiUnitLength(ansi, i);
    if (FirstMalformedAnsi(ansi.substr(i, len)) != std::string_view::npos ||
        !ToWide(kAnsi, ansi.substr(i, len), &unit) ||
        FirstForeignPrivateUse(unit) != std::u16string_view::npos) {
      unit = u"?";
      len = 1;
    }
    wide += unit;
    i += len;
  }
  std::string out;
  FromWide(CP_UTF8, wide, &out);
  return out;
}

std::string Utf16ToAnsiLossy(std::u16string_view utf16) {
  std::string out;
  if (FirstForeignPrivateUse(utf16) == std::u16string_view::npos && FromWide(kAnsi, utf16, &out)) {
    return out;
  }
  out.clear();
  std::string unit;
  for (size_t i = 0; i < utf16.size(); ++i) {
    const size_t len = (utf16[i] >= 0xD800 && utf16[i] < 0xDC00 && i + 1 < utf16.size()) ? 2 : 1;
    const bool ok = FirstForeignPrivateUse(utf16.substr(i, len)) == std::u16string_view::npos &&
                    FromWide(kAnsi, utf16.substr(i, len), &unit);
    out += ok ? unit : std::string(len, '?');  // one mark per unit, as elsewhere
    i += len - 1;
  }
  return out;
}

std::string Utf8ToAnsiLossy(std::string_view utf8) { return Utf16ToAnsiLossy(Utf8ToUtf16(utf8)); }

void AnsiToUtf8(std::string_view ansi, std::string* utf8) { *utf8 = AnsiToUtf8(ansi); }
void Utf8ThroughAnsi(std::string_view utf8, std::string* out) {
  *out = AnsiToUtf8(Utf8ToAnsiLossy(utf8));
}

bool IsUtf8(std::string_view text) {
  try {
    Utf8ToUtf16(text);
    return true;
  } catch (const CodePageError&) {
    return false;
  }
}

Utf8Check CheckUtf8(std::string_view text) {
  if (!IsUtf8(text)) return Utf8Check::kNotUtf8;
  std::string back;
  Utf8ThroughAnsi(text, &back);
  return back == text ? Utf8Check::kSameThroughAnsi : Utf8Check::kUtf8;
}

}  // namespace qv::platform
