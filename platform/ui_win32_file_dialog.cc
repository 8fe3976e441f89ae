// The open-file dialog through GetOpenFileNameW. The filter arrives in the system's form
// ("label|patterns|...||") and becomes the dialog's list of zero-terminated pairs.
#include "platform/ui_win32_file_dialog.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <string>

#include "platform/code_page.h"
#include "platform/win32_text.h"

namespace qv::platform::ui {
namespace {

// "A|*.a|B|*.b||" as L"A\0*.a\0B\0*.b\0\0" (a '|' inside a CP936 character is no separator).
std::wstring DialogFilter(std::string_view filter) {
  std::wstring out = win32::WideLossy(filter);
  while (!out.empty() && out.back() == L'|') out.pop_back();
  for (wchar_t& c : out) {
    if (c == L'|') c = L'\0';
  }
  out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

}  // namespace

std::optional<std::string> ChooseFileWithDialog(const OpenFileRequest& request) {
  const std::wstring filter = DialogFilter(request.filter);
  const std::wstring title = win32::WideLossy(request.title);
  const std::wstring extension = win32::WideLossy(request.default_extension);
  std::wstring initial = win32::WideLossy(request.initial_name);
  for (;;) {
    // Long paths fit: the dialog writes at most this many units, the terminator included.
    std::wstring buffer(32768, L'\0');
    initial.copy(buffer.data(), std::min(initial.size(), buffer.size() - 1));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ::GetActiveWindow();
    ofn.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(request.filter_index < 1 ? 1 : request.filter_index);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (request.must_exist) ofn.Flags |= OFN_FILEMUSTEXIST;
    if (!request.show_read_only) ofn.Flags |= OFN_HIDEREADONLY;
    if (!::GetOpenFileNameW(&ofn)) return std::nullopt;  // cancelled (or the dialog failed)
    buffer.resize(buffer.find(L'\0'));
    try {
      return win32::Ansi(buffer);
    } catch (const CodePageError&) {
      ::MessageBoxW(ofn.hwndOwner,
                    L"The path has characters the system code page cannot hold.",
                    title.c_str(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
      initial.clear();
    }
  }
}

}  // namespace qv::platform::ui
