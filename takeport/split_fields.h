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
// The same fields as views of `text`, into a list the caller keeps.
void SplitFields(std::string_view text, char separator, std::vector<std::string_view>* fields);

}  // namespace qv::takeport
