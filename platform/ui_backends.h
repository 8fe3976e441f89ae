// Factories of the UI backends, for the service selection only.
#pragma once

#include <memory>

#include "platform/ui.h"

namespace qv::platform::ui {

std::unique_ptr<Service> MakeScriptedUi();
std::unique_ptr<Service> MakeConsoleUi();
// Null when this build or this machine has no graphical backend.
std::unique_ptr<Service> MakeGraphicalUi();

// Whether this process may have windows on a screen; only then is the graphical backend
// worth a try.
bool DisplayAvailable();

const char* ButtonsName(Buttons buttons);

// Makes the console backend answer every later message box with a choice and every question
// form with `reply`, without asking.
void SetConsoleFixedReply(QuestionReply reply);

}  // namespace qv::platform::ui
