// A converter's temporary file in readable form, as `qvhost gridfile` and `qvhost inspect`
// print it: its twelve strings, its directory entries and every grid image decoded.
#pragma once

#include <string>
#include <string_view>

namespace qv::tools {

// Prints to stdout; `title` names the file (UTF-8).
void PrintTempFile(const std::string& title, std::string_view bytes);

}  // namespace qv::tools
