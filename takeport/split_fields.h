// Splitting a text record into its fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::takeport {

// The fields of `text` separated by `separator`, compared byte by byte: an empty text has no
// fields; each separator ends a field (which may be empty); what follows the last separator
// is a field only when it is not empty.
std::vector<std::string> SplitFields(std::string_view text, char separator);

}  // namespace qv::takeport
