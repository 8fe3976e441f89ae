// Dynamic loading with dlopen.
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "platform/dynamic_library.h"

namespace qv::platform {
namespace {

class PosixLibrary : public DynamicLibrary {
 public:
  explicit PosixLibrary(void* handle) : handle_(handle) {}
  ~PosixLibrary() override { ::dlclose(handle_); }
  void* Symbol(std::string_view name) const override {
    return ::dlsym(handle_, std::string(name).c_str());
  }

 private:
  void* handle_;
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
  if (name.find('/') != std::string_view::npos) return std::string(name);
  if (EndsWithNoCase(name, ".dll")) name.remove_suffix(4);
  if (EndsWithNoCase(name, ".so")) return std::string(name);
  return "lib" + std::string(name) + ".so";
}

// The folder of the loaded object that holds `address`.
static std::string FolderOf(const void* address) {
  Dl_info info;
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(std::string_view name, std::string* error,
                                                   const void* beside) {
  std::string file = LibraryFileName(name);
  // A bare name is looked for beside the calling library, or beside the deliverables (what
  // RUNPATH $ORIGIN gives, also when a dlopen interceptor such as a sanitizer hides the
  // caller), then as the OS searches.
  if (file.find('/') == std::string::npos) {
    const std::string folder =
        FolderOf(beside != nullptr ? beside : reinterpret_cast<const void*>(&LibraryFileName));
    if (!folder.empty() && ::access((folder + "/" + file).c_str(), F_OK) == 0) {
      file = folder + "/" + file;
    }
  }
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = ::dlerror();
    return nullptr;
  }
  return std::make_unique<PosixLibrary>(handle);
}

}  // namespace qv::platform
