#include "packwell/zip_archive.h"

#include "packwell/zip_read_source.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace qv::packwell {
namespace {

std::string Describe(std::string_view what, std::string_view path, zip_error_t* error) {
  return std::string(what) + " '" + platform::AnsiToUtf8Lossy(path) +
         "': " + zip_error_strerror(error);
}

}  // namespace

ZipArchive::ZipArchive(std::string_view path, int flags, bool forced) : path_(path) {
  try {
    (void)platform::NativePath(path);  // a name without a form on this system is refused
  } catch (const platform::CodePageError&) {
    throw ZipError("archive name is not valid text: " + platform::AnsiToUtf8Lossy(path));
  }
  zip_error_t error;
  zip_source_t* source = nullptr;
  try {
    source = flags == ZIP_RDONLY ? OpenBufferedSource(path_) : ArchiveSource(path_, forced);
  } catch (const platform::OsError& e) {
    zip_error_init(&error);
    zip_error_set(&error, ZIP_ER_OPEN, e.code());
    ZipError failure(Describe("cannot open archive", path_, &error));
    zip_error_fini(&error);
    throw failure;
  }
  zip_error_init(&error);
  // An archive to read has at least its end record: an empty file (a project file cut off to
  // nothing, say) is damaged, not an archive without entries.
  if (flags == ZIP_RDONLY && platform::FileSize(path_) == 0) {
    zip_source_free(source);
    zip_error_set(&error, ZIP_ER_NOZIP, 0);
    ZipError failure(Describe("cannot open archive", path_, &error));
    zip_error_fini(&error);
    throw failure;
  }
  zip_ = zip_open_from_source(source, flags, &error);
  if (zip_ == nullptr) {
    zip_source_free(source);
    ZipError failure(Describe("cannot open archive", path_, &error));
    zip_error_fini(&error);
    throw failure;
  }
  zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
  if (zip_ != nullptr) zip_discard(zip_);
}

bool ZipArchive::Close() {
  if (zip_close(zip_) == 0) {
    zip_ = nullptr;
    return true;
  }
  if (zip_error_code_zip(zip_get_error(zip_)) == ZIP_ER_CANCELLED) return false;
  throw Error("cannot write archive");
}

ZipError ZipArchive::Error(std::string_view what) const {
  return ZipError(Describe(what, path_, zip_get_error(zip_)));
}

}  // namespace qv::packwell
