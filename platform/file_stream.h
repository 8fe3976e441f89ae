// Streamed file access for copies that must not hold a whole file in memory: a reader that
// hands out the bytes of a file piece by piece, and a writer that builds its file beside the
// final name and puts it in place only when told that it is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/confined_folder.h"
#include "platform/os_error.h"

namespace qv::platform {

// A regular file opened for reading. Anything else (a folder, a pipe, a device) is refused
// without waiting on it. Throws OsError from the constructor and from Read.
class FileReader {
 public:
  explicit FileReader(std::string_view path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Size of the file when it was opened.
  int64_t size() const { return size_; }
  // Moves the read position to `offset` bytes from the start.
  void Seek(int64_t offset);
  // Reads up to `capacity` bytes; returns how many were read, 0 at the end of the file.
  size_t Read(char* buffer, size_t capacity);
  // Reads up to `capacity` bytes at `offset` without moving the read position; returns how
  // many were read, 0 at or past the end of the file.
  size_t ReadAt(int64_t offset, char* buffer, size_t capacity);

 private:
  friend int64_t CopyStream(FileReader&, class FileWriter&, int64_t, size_t);
  std::string path_;
  int fd_ = -1;
  int64_t size_ = 0;
};

// A file written under a temporary name beside `path`. Commit() forces it to the disk, renames
// it over `path` (replacing an existing file in one step) and forces the folder to the disk, so
// that after a crash `path` holds either the old file or the whole new one. A writer destroyed
// without Commit() removes its temporary file, so the file at `path` is never left half-written.
// Throws OsError.
//
// Targets (the same rule on every OS):
// - kReplace: an existing file is replaced and its permissions (and, where the OS lets the
//   process, its owner) carry over to the new file. A read-only file is refused (EACCES): a
//   caller that means to replace one clears its read-only attribute first. A symbolic link
//   at `path` is refused (ELOOP): nothing is written through a link, and a link is never
//   silently turned into a file.
// - kNewName: as kReplace, but the file is put in place only when nothing has the name yet
//   (EEXIST otherwise), at the moment of the rename.
// - kNewFile: a file that must not exist yet, written straight under its name (no rename and
//   no forcing to the disk: no older file is at stake); destroyed without Commit(), it is
//   removed again.
class FileWriter {
 public:
  enum class Target { kReplace, kNewName, kNewFile };
  explicit FileWriter(std::string_view path, Target target = Target::kReplace);
  // A kNewFile writer, or null when something of that name exists already: one call both
  // tests for the name and creates the file. Throws OsError for any other failure.
  static std::unique_ptr<FileWriter> TryCreateNew(std::string_view path);
  // The file `name` of `folder` (kReplace or kNewName), written under a temporary name in
  // that folder and renamed there: nothing goes through a link, and the folder is the one
  // opened whatever happens to its path meanwhile. `folder` must outlive the writer.
  FileWriter(const ConfinedFolder& folder, std::string_view name, Target target);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Write(const char* data, size_t size);
  // Writes at `offset` from the file's start, for a writer that fills its file out of order
  // (growing it as needed). Where a later Write would continue is not defined: a writer uses
  // one of the two.
  void WriteAt(int64_t offset, const char* data, size_t size);
  // Gives the file its last-modified (and last-access) time, in seconds since 1970 UTC; call
  // it after the last Write. False when the OS refuses.
  bool SetModificationTime(int64_t unix_seconds);
  // Forces the file to the disk, closes it, renames it into place and forces the folder (a
  // failure of that last step is not reported: the file is in place by then).
  void Commit();
  // For a scratch file that its call throws away when it ends: Commit puts it in place
  // without forcing it or its folder to the disk (a crash loses such a file anyway).
  void SkipForcing() { forced_ = false; }

 private:
  struct Absent {};
  FileWriter(std::string_view path, Absent);
  friend int64_t CopyStream(FileReader&, FileWriter&, int64_t, size_t);
  std::string path_;
  std::string temp_native_;  // the file being written until Commit()
  std::string final_native_;  // empty when the file is written under its own name
  Target target_ = Target::kReplace;
  bool forced_ = true;
  int fd_ = -1;
  intptr_t folder_ = -1;  // the folder the names are in, when made from a ConfinedFolder
  int At() const;         // the folder the names are taken in (POSIX)
};

// Overwrites bytes of an existing file in place, at `offset` from its start. Throws OsError.
void WriteAt(std::string_view path, int64_t offset, std::string_view bytes);

// Copies `count` bytes (or up to the end with count < 0) from `reader`'s position to `writer`
// in pieces of at most `chunk` bytes, inside the OS where it can. Returns the number of bytes
// copied.
int64_t CopyStream(FileReader& reader, FileWriter& writer, int64_t count, size_t chunk);

}  // namespace qv::platform
