// The libzip sources of the zip runs: an archive file read through one large buffer (libzip
// reads the central directory, every local header and the compressed data in small pieces
// with a seek before each; serving them from a buffer of a few hundred KiB turns tens of
// thousands of small reads and seeks into one positioned read per buffer) and rewritten
// through the platform's file writer, a file to pack read the same way, and a file to pack
// that worker threads have already deflated.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string_view>

#include "packwell/deflate_ahead.h"

namespace qv::packwell {

// A read-only source for the archive at an ANSI path. Throws platform::OsError when the file
// cannot be opened, ZipError when libzip cannot make the source. The caller owns the source
// until an archive is opened from it.
zip_source_t* OpenBufferedSource(std::string_view path);

// A source for an archive at an ANSI path that libzip may write: read through one buffer
// when it exists, rewritten beside itself and put in its place only when complete (forced
// to the disk first). Throws platform::OsError when an existing archive cannot be opened,
// ZipError when libzip cannot make the source. The caller owns the source until an archive
// is opened from it. Without `forced`, nothing is forced to the disk (a temporary archive).
zip_source_t* ArchiveSource(std::string_view path, bool forced);

// A source for a file to pack at an ANSI path, with the size and modification time the folder
// walk found. The file is opened only while libzip reads it, through a buffer of up to 1 MiB
// (libzip itself reads a file in pieces of a few KiB). When the file cannot be opened then,
// its path goes into `*unreadable` (which must outlive the source). Throws ZipError when
// libzip cannot make the source.
zip_source_t* PackFileSource(std::string_view path, int64_t size, int64_t modified,
                             std::string* unreadable);

// A source for a file to pack whose data `crew` compresses in slot `slot`: libzip copies the
// deflated data as it is. Until the crew has started, the source describes the plain file of
// the walk's size and time; a file that cannot be opened fails at the open with its path in
// `*unreadable`, as with PackFileSource. `crew` must outlive the source's use.
zip_source_t* DeflatedFileSource(DeflateAhead& crew, size_t slot, std::string_view path,
                                 int64_t size, int64_t modified, std::string* unreadable);

// The same for a file that `crew` compresses in pieces (slots `first` on): libzip copies the
// pieces as one deflate stream and learns its CRC and compressed size at the end.
zip_source_t* PiecedFileSource(DeflateAhead& crew, size_t first, std::string_view path,
                               int64_t size, int64_t modified, std::string* unreadable);

}  // namespace qv::packwell
