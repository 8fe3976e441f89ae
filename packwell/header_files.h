// Header-prefixed files: a caller's header followed by a zip archive. Both directions copy in
// bounded pieces, so memory use does not grow with the archive, and the output is built beside
// its final name and put in place only when complete: a failed write leaves an existing file
// as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_stream.h"

namespace qv::packwell {

// Writes every byte of `header` (zero bytes included), then every byte of `archive`, to
// `output`. False on any failure; `output` is then unchanged.
bool JoinHeader(std::string_view header, const std::string& output, const std::string& archive);

// Copies what follows the first `offset` bytes of an open file to `archive` (created or
// replaced, in place only when complete, not forced to the disk: it is the call's temporary
// archive). False on any failure.
bool CopyRest(platform::FileReader& reader, int64_t offset, const std::string& archive);

// Copies `project` without its first `header_length` bytes to `archive`. 0 on success; 1 when
// the project cannot be read, holds no more than the header, or the archive cannot be written.
int StripHeader(int64_t header_length, const std::string& project, const std::string& archive);

}  // namespace qv::packwell
