// Counted Win32 file calls: each asks the fault-injection seam first.
#include "platform/file_ops_win32.h"

#include <errno.h>

#include <algorithm>
#include <chrono>

#include "platform/fault_injection.h"

namespace qv::platform::win32 {
namespace {

// The Windows error code closest to an injected error number.
DWORD WindowsCode(int error) {
  switch (error) {
    case ENOSPC: return ERROR_DISK_FULL;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_GEN_FAILURE;
  }
}

// True (last error set) when the seam makes this operation fail.
bool Refused(FileOp op) {
  const int error = InjectedFault(op);
  if (error == 0) return false;
  ::SetLastError(WindowsCode(error));
  return true;
}

constexpr DWORD kPiece = 1u << 30;

// A file that another program has open (a virus scanner or an indexer looking at it, a reader
// of it) cannot take a new file's place until that program lets go, which is mostly a moment:
// the replacement is tried again for this long.
constexpr std::chrono::milliseconds kHeldTargetWait{2000};

// Whether a refused replacement of `target` is one that another program's open handle causes:
// a sharing refusal, or a plain refusal of a writable file (a folder or a read-only file is
// refused for good).
bool HeldByAnother(DWORD code, const std::wstring& target) {
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
  if (code != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

}  // namespace

Handle::~Handle() {
  if (valid()) ::CloseHandle(h_);
}

bool Handle::Close() {
  const HANDLE h = h_;
  h_ = INVALID_HANDLE_VALUE;
  return ::CloseHandle(h) != 0;
}

HANDLE CreateNewFile(const std::wstring& path, DWORD attributes) {
  if (Refused(FileOp::kCreate)) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr,
                       CREATE_NEW, attributes, nullptr);
}

bool MakeFolder(const std::wstring& path) {
  if (Refused(FileOp::kCreate)) return false;
  return ::CreateDirectoryW(path.c_str(), nullptr) != 0;
}

bool WriteAll(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    if (Refused(FileOp::kWrite)) return false;
    const DWORD piece = size > kPiece ? kPiece : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(h, data, piece, &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool WriteAllAt(HANDLE h, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    if (Refused(FileOp::kWrite)) return false;
    const DWORD piece = size > kPiece ? kPiece : static_cast<DWORD>(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD written = 0;
    if (!::WriteFile(h, data, piece, &written, &at)) return false;
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

bool SyncFile(HANDLE h) {
  if (Refused(FileOp::kSync)) return false;
  return ::FlushFileBuffers(h) != 0;
}

bool Rename(const std::wstring& from, const std::wstring& to, bool replace) {
  if (Refused(FileOp::kRename)) return false;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  const auto give_up = std::chrono::steady_clock::now() + kHeldTargetWait;
  for (DWORD pause = 10;; pause = std::min<DWORD>(pause * 2, 200)) {
    if (::MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    const DWORD code = ::GetLastError();
    if (!replace || !HeldByAnother(code, to) || std::chrono::steady_clock::now() >= give_up) {
      ::SetLastError(code);
      return false;
    }
    ::Sleep(pause);
  }
}

}  // namespace qv::platform::win32
