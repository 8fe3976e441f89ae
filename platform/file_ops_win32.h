// The Win32 file calls that write: shared by the file backends, and the one place where the
// fault-injection seam is asked before each of them. Each returns what the OS call returns,
// with the thread's last error set, whether the OS or the seam refused (the seam's error
// number is given as the nearest Windows error code).
#pragma once

#include <windows.h>

#include <string>

namespace qv::platform::win32 {

// A handle closed when it goes.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  // Closes now; false when closing failed (last error set).
  bool Close();

 private:
  HANDLE h_;
};

// CreateFileW with CREATE_NEW: a file that must not exist yet, opened for writing.
HANDLE CreateNewFile(const std::wstring& path, DWORD attributes);
// CreateDirectoryW().
bool MakeFolder(const std::wstring& path);
// Writes all of `size` bytes at the file's position. False with the last error set.
bool WriteAll(HANDLE h, const char* data, size_t size);
// Writes all of `size` bytes at `offset`. False with the last error set.
bool WriteAllAt(HANDLE h, const char* data, size_t size, int64_t offset);
// FlushFileBuffers().
bool SyncFile(HANDLE h);
// MoveFileExW with write-through; `replace` lets it take the place of an existing file,
// otherwise an existing name refuses it (ERROR_ALREADY_EXISTS). A file to be replaced that
// another program holds open is waited for up to two seconds.
bool Rename(const std::wstring& from, const std::wstring& to, bool replace);

}  // namespace qv::platform::win32
