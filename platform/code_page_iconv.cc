// Code pages through the C library's iconv.
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "platform/code_page.h"

namespace qv::platform {
namespace {

constexpr const char* kAnsi = "CP936";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16 = "UTF-16LE";

// One conversion. In lossy mode an offending input unit of `unit` bytes is replaced by '?' in
// the target encoding and skipped.
std::string Convert(const char* from, const char* to, const char* in, size_t in_len, bool lossy,
                    size_t unit) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw CodePageError(std::string("no conversion from ") + from + " to " + to, 0);
  }
  std::string out;
  out.resize(in_len * 2 + 16);
  char* in_ptr = const_cast<char*>(in);
  size_t in_left = in_len;
  size_t used = 0;
  auto put_replacement = [&]() {
    const bool to_utf16 = std::strcmp(to, kUtf16) == 0;
    out.resize(used);
    out.push_back('?');
    if (to_utf16) out.push_back('\0');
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
    const size_t offset = in_len - in_left;
    if (!lossy) {
      iconv_close(cd);
      throw CodePageError(std::string("text is not valid ") + from + " or has no " + to +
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
  iconv_close(cd);
  out.resize(used);
  return out;
}

std::u16string ToU16(const std::string& bytes) {
  std::u16string s(bytes.size() / 2, u'\0');
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  return Convert(kAnsi, kUtf8, ansi.data(), ansi.size(), false, 1);
}
std::string Utf8ToAnsi(std::string_view utf8) {
  return Convert(kUtf8, kAnsi, utf8.data(), utf8.size(), false, 1);
}
std::u16string AnsiToUtf16(std::string_view ansi) {
  return ToU16(Convert(kAnsi, kUtf16, ansi.data(), ansi.size(), false, 1));
}
std::string Utf16ToAnsi(std::u16string_view utf16) {
  return Convert(kUtf16, kAnsi, reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 false, 2);
}
std::u16string Utf8ToUtf16(std::string_view utf8) {
  return ToU16(Convert(kUtf8, kUtf16, utf8.data(), utf8.size(), false, 1));
}
std::string Utf16ToUtf8(std::u16string_view utf16) {
  return Convert(kUtf16, kUtf8, reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 false, 2);
}
std::string AnsiToUtf8Lossy(std::string_view ansi) {
  return Convert(kAnsi, kUtf8, ansi.data(), ansi.size(), true, 1);
}
std::string Utf16ToAnsiLossy(std::u16string_view utf16) {
  return Convert(kUtf16, kAnsi, reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 true, 2);
}

}  // namespace qv::platform
