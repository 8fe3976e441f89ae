// The console backend's open-file dialog: asks for a path on the terminal.
#pragma once

#include <optional>
#include <string>

#include "platform/ui.h"

namespace qv::platform::ui {

// Prints the title and the filter on stderr and reads a path from stdin when it is a terminal.
// An empty line, the end of input or no terminal cancel. A relative path is taken from the
// current folder; a path the system code page cannot hold, or a missing file when the request
// insists on one, is said and asked again.
std::optional<std::string> AskFileOnTerminal(const OpenFileRequest& request);

}  // namespace qv::platform::ui
