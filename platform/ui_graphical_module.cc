// The graphical backend from its own library (libqvplatform_gtk.so beside this one), loaded
// the first time it is chosen and kept for the life of the process: GTK cannot be unloaded.
#include <string>

#include "platform/dynamic_library.h"
#include "platform/ui_backends.h"

namespace qv::platform::ui {
namespace {

using NewGtkUi = Service* (*)();

NewGtkUi LoadGraphicalBackend() {
  std::string error;
  std::unique_ptr<DynamicLibrary> module = LoadDynamicLibrary(
      "qvplatform_gtk", &error, reinterpret_cast<const void*>(&LoadGraphicalBackend));
  if (module == nullptr) return nullptr;
  const auto entry = reinterpret_cast<NewGtkUi>(module->Symbol("qv_platform_new_gtk_ui"));
  if (entry != nullptr) module.release();  // stays loaded: the backend's code lives there
  return entry;
}

}  // namespace

std::unique_ptr<Service> MakeGraphicalUi() {
  static const NewGtkUi entry = LoadGraphicalBackend();
  if (entry == nullptr) return nullptr;
  return std::unique_ptr<Service>(entry());
}

}  // namespace qv::platform::ui
