// Entry names are stored as CP936 bytes without the UTF-8 flag. libzip sets the flag on its
// own for a name whose bytes happen to form valid UTF-8 (many CP936 names do, "小学" for one),
// and it has no switch against that; this clears the flag again in a finished archive, in the
// central directory and in the local header of each named entry. Since it rewrites bytes that
// libzip wrote, it first reads and checks the whole layout (end records, every directory entry
// with its extra fields, the local header of every entry it changes) and refuses any archive
// it does not fully understand instead of patching it on a guess.
#pragma once

#include <set>
#include <string>

namespace qv::packwell {

// Clears the UTF-8 flag of the entries whose stored names are in `names`. Throws ZipError,
// with the archive left byte for byte as it was, for an archive that is damaged, spans disks,
// holds more than one end record or anything else it does not fully understand; OsError when
// it cannot be read or updated.
void ClearUtf8Flags(const std::string& archive, const std::set<std::string>& names);

}  // namespace qv::packwell
