// Appending on Windows: opened with OPEN_EXISTING, so a missing file stays missing.
#include <windows.h>

#include <string>

#include "platform/append_file.h"
#include "platform/code_page.h"
#include "platform/file_ops_win32.h"
#include "platform/win32_text.h"

namespace qv::platform {

bool AppendToExistingFile(std::string_view path, std::string_view bytes) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::wstring wide;
  try {
    wide = win32::Wide(path);
  } catch (const CodePageError&) {
    return false;
  }
  // Append-only access: every write lands at the end, whoever else writes the file.
  win32::Handle h(::CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid() || ::GetFileType(h.get()) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = bytes.size() - done;
    const DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(h.get(), bytes.data() + done, piece, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return h.Close();
}

}  // namespace qv::platform
