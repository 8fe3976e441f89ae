// Files and folders. Every path here is ANSI (CP936) text, as the components keep it; the
// backend converts it to the OS's own form. Failures that the caller must handle throw OsError;
// questions (exists?) answer false for anything that cannot be looked at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"

namespace qv::platform {

// The OS's path separator ('/' on POSIX, '\\' on Windows).
char PathSeparator();
// `path` with every '/' written as the OS's separator: on Windows, which takes '/' beside its
// own, the two spellings of one path then read alike ('/' is never the second byte of a
// double-byte character); unchanged on POSIX.
std::string WithNativeSeparators(std::string_view path);
// `path` with exactly one trailing separator (an empty path stays empty).
std::string WithTrailingSeparator(std::string_view path);
// `dir` joined with `name` by one separator.
std::string JoinPath(std::string_view dir, std::string_view name);
// The folder part of `path` without a trailing separator ("" when there is none).
std::string ParentPath(std::string_view path);
// The last component of `path`.
std::string FileName(std::string_view path);
// True when `path` does not lean on the current folder: "/a" on POSIX; "C:\a", "\\host\a"
// or "\a" on Windows (a drive letter with a colon names its drive, so it counts too).
bool IsAbsolutePath(std::string_view path);
// The process's current folder as an ANSI path; "" when it cannot be told (or has no ANSI form).
std::string CurrentFolder();

// The OS's form of an ANSI path, for libraries that open files themselves (zip, database).
// Throws CodePageError when the path is not valid CP936.
std::string NativePath(std::string_view ansi_path);
// The ANSI form of a path the OS returned.
std::string AnsiPath(std::string_view native_path);

bool FileExists(std::string_view path);       // a file (not a folder) is there
// A folder is there in which this process may create files.
bool FolderIsWritable(std::string_view path);
bool DirectoryExists(std::string_view path);  // a folder is there

// Creates the folder and every missing parent. True when it exists afterwards. A path with a
// zero byte inside names nothing: queries answer false for it and operations refuse it.
// Throws OsError for such a path.
bool CreateDirectories(std::string_view path);
// Deletes a file. True when it was deleted; false when it was missing or could not be.
bool RemoveFile(std::string_view path);
// Deletes a folder with everything in it; true when it is gone afterwards. A link met on the
// way (or given as `path`) is removed itself: nothing is entered or deleted through a link, so
// the tree's links can never make it delete anything outside the tree.
bool DeleteTree(std::string_view path);
// Renames, replacing an existing target file atomically. Throws OsError.
void RenameFile(std::string_view from, std::string_view to);
// Copies a regular file's bytes. The copy is written beside the target and put in place only
// when complete, as WriteWholeFile does, so a failed copy leaves an existing target as it was.
// Returns false when the copy failed or was refused: when source and target are one file (by
// any path or link), when the source is not a regular file, when the target is read-only or
// a link (see WriteWholeFile), and with fail_if_exists when something has the target's name.
bool CopyFileBytes(std::string_view from, std::string_view to, bool fail_if_exists);

// File attributes as the system knows them. On POSIX, read-only is the lack of the owner's
// write bit and hidden is a name starting with '.'.
struct FileAttributes {
  bool read_only = false;
  bool hidden = false;
  bool directory = false;
};
bool ReadAttributes(std::string_view path, FileAttributes* out);
// Makes the file writable. True on success (or when it already was).
bool ClearReadOnly(std::string_view path);
// Makes the file read-only (on POSIX: takes away every write bit). True on success.
bool SetReadOnly(std::string_view path);

// Modification time as seconds since 1970-01-01 UTC.
bool GetModificationTime(std::string_view path, int64_t* unix_seconds);
bool SetModificationTime(std::string_view path, int64_t unix_seconds);
// File size in bytes; -1 when it cannot be read.
int64_t FileSize(std::string_view path);

// What makes a file itself, whatever path leads to it: two paths name the same file (or
// folder) exactly when their identities are equal. Walks use it to see a folder twice (a link
// loop), copies to see that the source and the target are one file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of the file or folder that `path` leads to, links followed. False when nothing
// is there (or it cannot be looked at).
bool GetFileIdentity(std::string_view path, FileIdentity* out);
// True when both paths lead to one existing file or folder.
bool SameFile(std::string_view a, std::string_view b);
// True when `path` itself is a symbolic link (whether or not it leads anywhere).
bool IsSymbolicLink(std::string_view path);

// One entry of a folder listing.
struct DirectoryEntry {
  std::string name;  // ANSI
  // A folder, or a link that leads to a folder.
  bool directory = false;
  // The entry is a symbolic link; `directory`, `size` and `modified` describe what it leads
  // to. A walk decides itself whether to follow it (the pack walk must guard against loops).
  bool link = false;
  bool hidden = false;
  // Neither a folder nor a regular file: a pipe, a device, a socket (on POSIX).
  bool special = false;
  int64_t size = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
};
// The entries of a folder, without "." and "..", sorted by name. A link that leads nowhere
// is left out, and so is a name with no ANSI form: when `unnamed` is given, such entries are
// added to it instead, sorted by name, each `name` the form a person can read (shown_text.h),
// which names no file. Throws OsError.
std::vector<DirectoryEntry> ListDirectory(std::string_view path,
                                          std::vector<DirectoryEntry>* unnamed = nullptr);

// Reads a whole regular file; a folder, pipe or device is refused at once. Throws OsError.
std::string ReadWholeFile(std::string_view path);
// Writes a whole file through a temporary file beside it, forced to the disk and renamed over
// the target only when complete: a failed write leaves the old file as it was, and after a
// crash the target holds the old or the new bytes, never a part. An existing file keeps its
// permissions. The rule for what is there (the same on every OS): a read-only file is refused
// (EACCES) until the caller clears its read-only attribute, and a symbolic link is refused
// (ELOOP), never written through nor turned into a file. Throws OsError.
void WriteWholeFile(std::string_view path, std::string_view bytes);

// A temporary file name beside `path` that does not exist yet. The search is bounded: throws
// OsError when no free name turns up, or when `path` holds a zero byte.
std::string SiblingTempPath(std::string_view path);

// Path of the running program's file, with links resolved.
std::string ExecutablePath();

}  // namespace qv::platform
