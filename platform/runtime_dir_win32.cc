// The runtime folder on Windows: the user's own temporary folder.
#include <windows.h>

#include <string>

#include "platform/code_page.h"
#include "platform/os_error.h"
#include "platform/runtime_dir.h"

namespace qv::platform {

std::string RuntimeDirectory() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A return larger than the buffer is the size needed, terminator included: a 300-character path
  // returns 301, the buffer grows to 301 and the second call returns 300.
  if (n > buffer.size()) {
    buffer.resize(n);
    n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (n == 0 || n > buffer.size()) throw LastOsError("find the temporary folder", "");
  buffer.resize(n);
  while (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
  return Utf16ToUtf8(std::u16string(buffer.begin(), buffer.end()));
}

}  // namespace qv::platform
