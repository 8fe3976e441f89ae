// Appending to a file that someone else made: a log that exists only when its owner wants it.
#pragma once

#include <string_view>

namespace qv::platform {

// Appends `bytes` at the end of the existing file at the ANSI path `path`, in one write. A file
// that is missing is not created. False when nothing was appended (missing, not a file, not
// writable, or the write failed).
bool AppendToExistingFile(std::string_view path, std::string_view bytes);

}  // namespace qv::platform
