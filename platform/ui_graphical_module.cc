// The graphical backend from its own library (libqvplatform_gtk.so beside this one), loaded
// the first time it is chosen and kept for the life of the process: GTK cannot be unloaded.
#include <memory>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/ui_backends.h"

namespace qv::platform::ui {
namespace {

using NewGtkUi = Service* (*)();

struct GraphicalModule {
  std::unique_ptr<DynamicLibrary> library;
  NewGtkUi entry = nullptr;
};

// Loaded once and never destroyed, so the backend's code stays mapped until the process ends.
const GraphicalModule& Module() {
  static const GraphicalModule* const module = [] {
    auto* loaded = new GraphicalModule;
    std::string error;
    loaded->library = LoadDynamicLibrary("qvplatform_gtk", &error,
                                         reinterpret_cast<const void*>(&Module));
    if (loaded->library != nullptr) {
      loaded->entry = reinterpret_cast<NewGtkUi>(loaded->library->Symbol("qv_platform_new_gtk_ui"));
    }
    return loaded;
  }();
  return *module;
}

}  // namespace

std::unique_ptr<Service> MakeGraphicalUi() {
  const NewGtkUi entry = Module().entry;
  if (entry == nullptr) return nullptr;
  return std::unique_ptr<Service>(entry());
}

}  // namespace qv::platform::ui
