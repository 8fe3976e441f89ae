// What the zip runs share: the error they raise, how a run ended, and the name of the current
// item that progress reports carry.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace qv::packwell {

// A failure that the zip layer reported: an archive that cannot be read or written, a damaged
// or truncated archive, a CRC mismatch, an entry that would leave its target folder, a file
// that cannot be read or written.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that the walk found but that was gone or unreadable when the pack came to write it.
class MissingFileError : public ZipError {
 public:
  MissingFileError(std::string path, const std::string& what)
      : ZipError(what), path_(std::move(path)) {}
  const std::string& path() const { return path_; }  // ANSI

 private:
  std::string path_;
};

// A file that a pack would take but cannot: one that is not a regular file (a pipe, a
// device), or one whose name has no CP936 form, which the archive and the host could not hold.
// The pack fails rather than leave the file out unseen.
class UnfitFileError : public ZipError {
 public:
  enum class Reason { kNotRegular, kNoAnsiName };
  UnfitFileError(std::string path, Reason reason)
      : ZipError("cannot pack a file"), path_(std::move(path)), reason_(reason) {}
  // ANSI; for a name with no CP936 form, the form a person can read (platform/shown_text.h).
  const std::string& path() const { return path_; }
  Reason reason() const { return reason_; }

 private:
  std::string path_;
  Reason reason_;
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
