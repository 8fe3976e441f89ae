// Makes the chosen database writable before a route opens it.
#pragma once

#include <string_view>

namespace qv::takeport {

// When the file's attributes can be read and include read-only, clears read-only and keeps
// the others. Anything that fails is left for the opening to report.
void ClearReadOnlyAttribute(std::string_view path);

}  // namespace qv::takeport
