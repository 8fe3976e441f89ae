// Makes the chosen database writable before a route opens it.
#pragma once

#include <string_view>

namespace qv::takeport {

// When the file's attributes can be read and include read-only, clears read-only and keeps
// the others; true when it did. Anything that fails is left for the opening to report.
bool ClearReadOnlyAttribute(std::string_view path);
// Gives the attribute back after the database could not be opened: a file the export could
// not use is left as it was.
void RestoreReadOnlyAttribute(std::string_view path, bool cleared);

}  // namespace qv::takeport
