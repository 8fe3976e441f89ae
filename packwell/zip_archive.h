// An open libzip archive with its ownership and error texts, shared by the writer and the
// reader.
#pragma once

#include <zip.h>

#include <string>
#include <string_view>

#include "packwell/zip_run.h"

namespace qv::packwell {

class ZipArchive {
 public:
  // Opens the archive at an ANSI path with libzip's open flags. The archive is read through
  // one large buffer; one opened for writing is rewritten beside itself and takes the old
  // one's place, forced to the disk unless `forced` is false, only when Close() completes.
  // Throws ZipError.
  ZipArchive(std::string_view path, int flags, bool forced = true);
  // Discards an archive that was not closed: nothing is written.
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  zip_t* get() const { return zip_; }
  const std::string& path() const { return path_; }
  // Writes the changes and closes. False when the run was cancelled; throws ZipError.
  bool Close();
  // A ZipError naming the archive and libzip's last error.
  ZipError Error(std::string_view what) const;

 private:
  std::string path_;
  zip_t* zip_ = nullptr;
};

}  // namespace qv::packwell
