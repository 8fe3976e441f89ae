// A libzip source that reads an archive file through one large buffer. libzip reads the
// central directory, every local header and the compressed data in small pieces with a seek
// before each; serving them from a buffer of a few hundred KiB turns tens of thousands of
// small reads and seeks into one positioned read per buffer.
#pragma once

#include <zip.h>

#include <string_view>

namespace qv::packwell {

// A read-only source for the archive at an ANSI path. Throws platform::OsError when the file
// cannot be opened, ZipError when libzip cannot make the source. The caller owns the source
// until an archive is opened from it.
zip_source_t* OpenBufferedSource(std::string_view path);

}  // namespace qv::packwell
