// Factories of the UI backends, for the service selection only.
#pragma once

#include <memory>

#include "platform/ui.h"

namespace qv::platform::ui {

std::unique_ptr<Service> MakeScriptedUi();
std::unique_ptr<Service> MakeConsoleUi();
// Null when this build or this machine has no graphical backend.
std::unique_ptr<Service> MakeGraphicalUi();

const char* ButtonsName(Buttons buttons);

}  // namespace qv::platform::ui
