// Dynamic loading with LoadLibraryW. A bare name is searched for in the system's own order,
// which starts with the folder of the program, as the host loads its libraries.
#include <windows.h>

#include <string>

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

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = s[s.size() - suffix.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string LibraryFileName(std::string_view name) {
  if (name.find_first_of("\\/") != std::string_view::npos || EndsWithNoCase(name, ".dll")) {
    return std::string(name);
  }
  return std::string(name) + ".dll";
}

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(std::string_view name, std::string* error) {
  std::wstring file;
  try {
    file = win32::Wide(LibraryFileName(name));
  } catch (const CodePageError& e) {
    if (error) *error = e.what();
    return nullptr;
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
