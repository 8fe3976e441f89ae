/*
 * Binds the archive library at run time. Load opens it beside this module, resolves its entry
 * point and wraps both in a packer that owns the library handle. Each pack call turns its
 * arguments into host-owned strings that live only for that call, passes them with the stored
 * progress routine, and returns the entry point's result unchanged.
 */
#include "gridmove/packwell_binding.h"

#include <string>
#include <utility>

#include "boundary/host_objects.h"
#include "boundary/strings.h"
#include "platform/dynamic_library.h"

namespace qv::gridmove {
namespace {

using ZipQvGcFileOldFn = int32_t(QV_STDCALL*)(const char* header, const char* folder,
                                              const char* project_file, boundary::HostList* files,
                                              boundary::ProgressCallback progress);

class PackwellPacker : public ArchivePacker {
 public:
  PackwellPacker(std::unique_ptr<platform::DynamicLibrary> library, ZipQvGcFileOldFn entry,
                 boundary::ProgressCallback progress)
      : library_(std::move(library)), entry_(entry), progress_(progress) {}

  // The four host objects are locals, so they are released only after the entry point returns;
  // entry_ stays callable only while library_ is held by this packer.
  int32_t ZipQvGcFileOld(std::string_view header, std::string_view folder,
                         std::string_view project_file,
                         const std::vector<std::string>& files) override {
    const boundary::OwnedString header_string(header);
    const boundary::OwnedString folder_string(folder);
    const boundary::OwnedString file_string(project_file);
    boundary::OwnedStringList list(files);
    return entry_(header_string.get(), folder_string.get(), file_string.get(), list.get(),
                  progress_);
  }

 private:
  std::unique_ptr<platform::DynamicLibrary> library_;
  ZipQvGcFileOldFn entry_;
  boundary::ProgressCallback progress_;
};

// Any code of this library: the archive library is looked for beside it.
void Anchor() {}

}  // namespace

std::unique_ptr<ArchivePacker> PackwellLibrary::Load() {
  std::string error;
  std::unique_ptr<platform::DynamicLibrary> library =
      platform::LoadDynamicLibrary("Packwell.dll", &error, reinterpret_cast<const void*>(&Anchor));
  // A failed load gives null and the error text is dropped; SaveGc then shows its own message for
  // a missing library.
  if (library == nullptr) return nullptr;
  void* entry = library->Symbol("ZipQvGcFile_Old");
  if (entry == nullptr) return nullptr;  // the library is freed here
  return std::make_unique<PackwellPacker>(std::move(library),
                                          reinterpret_cast<ZipQvGcFileOldFn>(entry), progress_);
}

}  // namespace qv::gridmove
