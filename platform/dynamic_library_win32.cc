// Dynamic loading with LoadLibraryW. A bare name is searched for in the system's own order,
// which starts with the folder of the program, as the host loads its libraries.
#include <windows.h>

#include <string>

#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "platform/dynamic_library.h"
#include "platform/win32_text.h"

namespace qv::platform {
namespace {

class Win32Library : public DynamicLibrary {
 public:
  explicit Win32Library(HMODULE module) : module_(module) {}
  ~Win32Library() override { ::FreeLibrary(module_); }
  void* Symbol(std::string_view name) const override {
    return reinterpret_cast<void*>(::GetProcAddress(module_, std::string(name).c_str()));
  }

 private:
  HMODULE module_;
};

}  // namespace

std::string LibraryFileName(std::string_view name) {
  if (FindAnyChar(name, kPathSeparators) != std::string_view::npos ||
      EndsWithAsciiNoCase(name, ".dll")) {
    return std::string(name);
  }
  return std::string(name) + ".dll";
}

// The folder (with its trailing backslash) of the module that holds `address`, or "".
static std::wstring FolderOf(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
    return L"";
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(std::string_view name, std::string* error,
                                                   const void* beside) {
  std::wstring file;
  try {
    file = win32::Wide(LibraryFileName(name));
  } catch (const CodePageError& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  // A bare name is looked for beside the calling library first, when the caller asks for it.
  if (beside != nullptr && file.find_first_of(L"\\/") == std::wstring::npos) {
    const std::wstring folder = FolderOf(beside);
    if (!folder.empty() && ::GetFileAttributesW((folder + file).c_str()) != INVALID_FILE_ATTRIBUTES) {
      file = folder + file;
    }
  }
  // No "cannot find" box from the system: the caller reports the failure its own way.
  const UINT old_mode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = ::LoadLibraryW(file.c_str());
  const DWORD code = ::GetLastError();
  ::SetErrorMode(old_mode);
  if (module == nullptr) {
    if (error) *error = win32::ErrorFor(code, "load", std::string(name)).what();
    return nullptr;
  }
  return std::make_unique<Win32Library>(module);
}

}  // namespace qv::platform
