// Loading a shared library at run time by its bare name and looking up its exports.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::platform {

// A loaded library; unloaded when the object is destroyed.
class DynamicLibrary {
 public:
  virtual ~DynamicLibrary() = default;
  // Address of the named export, or null when the library has none.
  virtual void* Symbol(std::string_view name) const = 0;
};

// The OS's file name of a library named as on Windows: "Packwell.dll" or "Packwell" becomes
// "libPackwell.so" on Linux. Names with a folder part are kept as they are.
std::string LibraryFileName(std::string_view name);

// Loads a library by bare name with the OS's search order (on Linux the caller's RUNPATH,
// which is the folder of the deliverables), or by path. Null with *error set on failure.
//
// With `beside`, the address of any code of the calling library, a bare name is looked for
// beside that library first; when a file of that name is there, it is the one loaded (or the
// load fails), as a library that keeps its companions beside itself expects.
std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(std::string_view name, std::string* error,
                                                   const void* beside = nullptr);

}  // namespace qv::platform
