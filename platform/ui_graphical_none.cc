// Builds without a graphical backend: "gtk" cannot be chosen.
#include "platform/ui_backends.h"

namespace qv::platform::ui {

std::unique_ptr<Service> MakeGraphicalUi() { return nullptr; }

}  // namespace qv::platform::ui
