// The Windows open-file dialog (the common dialog of the system), for the Win32 UI backend.
#pragma once

#include <optional>
#include <string>

#include "platform/ui.h"

namespace qv::platform::ui {

// Shows the dialog modally over the active window: the chosen file's full path (ANSI), or
// nothing when the user cancels. A chosen path that CP936 cannot hold is said in a message box
// and the dialog is shown again.
std::optional<std::string> ChooseFileWithDialog(const OpenFileRequest& request);

}  // namespace qv::platform::ui
