// Helpers of the Win32 backend files: ANSI (CP936) paths and texts as the wide strings the
// Windows API takes, and the OS error translation. Included only by *_win32.cc files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/os_error.h"

namespace qv::platform::win32 {

// The wide form of an ANSI text; throws CodePageError when it is not valid CP936.
inline std::wstring Wide(std::string_view ansi) {
  const std::u16string wide = AnsiToUtf16(ansi);
  return std::wstring(wide.begin(), wide.end());
}

// The wide form of an ANSI text, with '?' for what does not convert; for texts on screen.
inline std::wstring WideLossy(std::string_view ansi) {
  const std::u16string wide = Utf8ToUtf16(AnsiToUtf8Lossy(ansi));
  return std::wstring(wide.begin(), wide.end());
}

// The ANSI form of a wide text the OS returned; throws CodePageError when it has none.
inline std::string Ansi(std::wstring_view wide) {
  return Utf16ToAnsi(std::u16string(wide.begin(), wide.end()));
}

// The OS's file time for seconds since 1970-01-01 UTC.
FILETIME FileTimeOf(int64_t unix_seconds);

// OsError for `code` (a GetLastError value).
OsError ErrorFor(DWORD code, const std::string& operation, const std::string& object);

}  // namespace qv::platform::win32
