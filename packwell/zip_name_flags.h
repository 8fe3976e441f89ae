// Entry names are stored as CP936 bytes without the UTF-8 flag. libzip sets the flag on its
// own for a name whose bytes happen to form valid UTF-8 (many CP936 names do, "小学" for one),
// and it has no switch against that; this clears the flag again in a finished archive, in the
// central directory and in the local header of each named entry.
#pragma once

#include <set>
#include <string>

namespace qv::packwell {

// Clears the UTF-8 flag of the entries whose stored names are in `names`. Throws ZipError for
// an archive whose directory cannot be read, OsError when it cannot be updated.
void ClearUtf8Flags(const std::string& archive, const std::set<std::string>& names);

}  // namespace qv::packwell
