// Streamed file access for copies that must not hold a whole file in memory: a reader that
// hands out the bytes of a file piece by piece, and a writer that builds its file beside the
// final name and puts it in place only when told that it is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace qv::platform {

// A file opened for reading. Throws OsError from the constructor and from Read.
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

// A file written under a temporary name beside `path`. Commit() renames it over `path`
// (replacing an existing file in one step); a writer destroyed without Commit() removes its
// temporary file, so the file at `path` is never left half-written. Throws OsError.
//
// kNewFile writes a file that must not exist yet straight under its name (no rename needed);
// a writer destroyed without Commit() removes it again.
class FileWriter {
 public:
  enum class Target { kReplace, kNewFile };
  explicit FileWriter(std::string_view path, Target target = Target::kReplace);
  // A kNewFile writer, or null when something of that name exists already: one call both
  // tests for the name and creates the file. Throws OsError for any other failure.
  static std::unique_ptr<FileWriter> TryCreateNew(std::string_view path);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void Write(const char* data, size_t size);
  // Gives the file its last-modified (and last-access) time, in seconds since 1970 UTC; call
  // it after the last Write. False when the OS refuses.
  bool SetModificationTime(int64_t unix_seconds);
  // Flushes, closes and renames the file into place.
  void Commit();

 private:
  struct Absent {};
  FileWriter(std::string_view path, Absent);
  friend int64_t CopyStream(FileReader&, FileWriter&, int64_t, size_t);
  std::string path_;
  std::string temp_native_;  // the file being written until Commit()
  std::string final_native_;  // empty when the file is written under its own name
  int fd_ = -1;
};

// Overwrites bytes of an existing file in place, at `offset` from its start. Throws OsError.
void WriteAt(std::string_view path, int64_t offset, std::string_view bytes);

// Copies `count` bytes (or up to the end with count < 0) from `reader`'s position to `writer`
// in pieces of at most `chunk` bytes, inside the OS where it can. Returns the number of bytes
// copied.
int64_t CopyStream(FileReader& reader, FileWriter& writer, int64_t count, size_t chunk);

}  // namespace qv::platform
