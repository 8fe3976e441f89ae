// What the zip runs share: the error they raise, how a run ended, and the name of the current
// item that progress reports carry.
#pragma once

#include <stdexcept>
#include <string>

namespace qv::packwell {

// A failure that the zip layer reported: an archive that cannot be read or written, a damaged
// or truncated archive, a CRC mismatch, an entry that would leave its target folder, a file
// that cannot be read or written.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a run that raised nothing ended.
enum class RunEnd { kDone, kCancelled };

// A progress report: the item being worked on and its and the whole run's percentages (0-100).
struct RunProgress {
  const std::string& item;
  int file_percent;
  int total_percent;
};

}  // namespace qv::packwell
