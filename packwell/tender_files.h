// Tender files: the zip archive of the files directly in a folder, behind a short header that
// names the kind of document (characters 1-4) and the vendor (characters 17-18). Tender files
// come from other companies, so reading one trusts nothing in it: the header is read into a
// bounded buffer, and the archive part goes through the unpack run, which keeps every entry
// inside the target folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "packwell/call_frame.h"

namespace qv::packwell {

// The longest header a tender file can have, and the length taken when the caller gives none.
constexpr int64_t kMaxTenderHeader = 100;
constexpr int64_t kDefaultTenderHeader = 64;

// Whether a header text names an accepted kind and vendor.
bool TenderHeaderAccepted(std::string_view header_text);

// Checks the header of the first `header_length` bytes of `tender_file` and copies the rest to
// `archive`. 0 copied; 1 unreadable, shorter than its header, or the archive cannot be
// written; 2 kind or vendor not accepted; 4 nothing follows the header.
int ReadTenderFile(int64_t header_length, const std::string& tender_file,
                   const std::string& archive);

// Packs the files directly in `folder` behind `header`. 0 success, 1 failure.
int ZipTBFile(Environment& env, const std::string& header, const std::string& folder,
              const std::string& output);

// Unpacks a tender file into the existing `target`; the header is as long as `header` (64 when
// empty, at most 100). 0 success, 1 failure, 2 not a tender file, 3 no target folder, 4 nothing
// after the header.
int UnzipTBFile(Environment& env, const std::string& tender_file, const std::string& target,
                const std::string& header);

}  // namespace qv::packwell
