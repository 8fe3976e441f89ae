// Streamed files on Windows, over the C runtime's descriptors (opened with wide paths) and the
// OS handles behind them where the runtime has no call for the job.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/win32_text.h"

namespace qv::platform {
namespace {

std::wstring WideForStream(std::string_view path, const char* operation) {
  try {
    return win32::Wide(path);
  } catch (const CodePageError&) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, operation, std::string(path));
  }
}

// The C runtime sets errno and the OS's last error alike; the OS's code is the one reported.
OsError StreamError(const char* operation, const std::string& path) {
  const DWORD code = ::GetLastError();
  return win32::ErrorFor(code != 0 ? code : ERROR_GEN_FAILURE, operation, path);
}

HANDLE OsHandle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

constexpr int kWriteFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;

}  // namespace

FileReader::FileReader(std::string_view path) : path_(path) {
  const std::wstring wide = WideForStream(path, "open");
  ::SetLastError(0);
  fd_ = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd_ < 0) throw StreamError("open", path_);
  struct _stati64 st;
  if (::_fstati64(fd_, &st) != 0 || (st.st_mode & _S_IFDIR)) {
    ::_close(fd_);
    throw win32::ErrorFor(ERROR_DIRECTORY, "open", path_);
  }
  size_ = st.st_size;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::_close(fd_);
}

void FileReader::Seek(int64_t offset) {
  if (::_lseeki64(fd_, offset, SEEK_SET) < 0) throw StreamError("seek", path_);
}

size_t FileReader::Read(char* buffer, size_t capacity) {
  const unsigned piece = capacity > (1u << 30) ? (1u << 30) : static_cast<unsigned>(capacity);
  const int n = ::_read(fd_, buffer, piece);
  if (n < 0) throw StreamError("read", path_);
  return static_cast<size_t>(n);
}

size_t FileReader::ReadAt(int64_t offset, char* buffer, size_t capacity) {
  // A read at an offset moves a synchronous handle's position; it is put back afterwards.
  const int64_t position = ::_lseeki64(fd_, 0, SEEK_CUR);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD n = 0;
  const DWORD piece = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  const BOOL ok = ::ReadFile(OsHandle(fd_), buffer, piece, &n, &at);
  const DWORD code = ::GetLastError();
  ::_lseeki64(fd_, position, SEEK_SET);
  if (!ok) {
    if (code == ERROR_HANDLE_EOF) return 0;
    throw win32::ErrorFor(code, "read", path_);
  }
  return n;
}

FileWriter::FileWriter(std::string_view path, Target target) : path_(path) {
  const std::wstring wide = WideForStream(path, "write");
  std::wstring temp = wide;
  if (target == Target::kReplace) {
    final_native_ = NativePath(path);
    temp = WideForStream(SiblingTempPath(path), "write");
  }
  temp_native_ = Utf16ToUtf8(std::u16string(temp.begin(), temp.end()));
  ::SetLastError(0);
  fd_ = ::_wopen(temp.c_str(), kWriteFlags, _S_IREAD | _S_IWRITE);
  if (fd_ < 0) throw StreamError("create", path_);
}

FileWriter::FileWriter(std::string_view path, Absent) : path_(path) {
  const std::wstring wide = WideForStream(path, "write");
  temp_native_ = NativePath(path);
  ::SetLastError(0);
  fd_ = ::_wopen(wide.c_str(), kWriteFlags, _S_IREAD | _S_IWRITE);
  if (fd_ < 0) {
    temp_native_.clear();  // not ours: the destructor must leave it alone
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      throw win32::ErrorFor(code != 0 ? code : ERROR_GEN_FAILURE, "create", path_);
    }
  }
}

std::unique_ptr<FileWriter> FileWriter::TryCreateNew(std::string_view path) {
  std::unique_ptr<FileWriter> writer(new FileWriter(path, Absent{}));
  if (writer->fd_ < 0) return nullptr;
  return writer;
}

static std::wstring WideOfNative(const std::string& native) {
  const std::u16string wide = Utf8ToUtf16(native);
  return std::wstring(wide.begin(), wide.end());
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::_close(fd_);
  if (!temp_native_.empty()) ::DeleteFileW(WideOfNative(temp_native_).c_str());
}

void FileWriter::Write(const char* data, size_t size) {
  while (size > 0) {
    const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int n = ::_write(fd_, data, piece);
    if (n < 0) throw StreamError("write", path_);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

bool FileWriter::SetModificationTime(int64_t unix_seconds) {
  const FILETIME t = win32::FileTimeOf(unix_seconds);
  return ::SetFileTime(OsHandle(fd_), nullptr, &t, &t) != 0;
}

void FileWriter::Commit() {
  const int fd = fd_;
  fd_ = -1;
  // The bytes reach the disk before the name points at them.
  const bool flushed = ::FlushFileBuffers(OsHandle(fd)) != 0;
  if (::_close(fd) != 0 || !flushed) throw StreamError("write", path_);
  if (!final_native_.empty() &&
      !::MoveFileExW(WideOfNative(temp_native_).c_str(), WideOfNative(final_native_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw StreamError("replace", path_);
  }
  temp_native_.clear();
}

void WriteAt(std::string_view path, int64_t offset, std::string_view bytes) {
  const std::wstring wide = WideForStream(path, "update");
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw StreamError("update", std::string(path));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD n = 0;
  const BOOL ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, &at);
  const DWORD code = ::GetLastError();
  const BOOL closed = ::CloseHandle(h);
  if (!ok || n != bytes.size()) throw win32::ErrorFor(code, "update", std::string(path));
  if (!closed) throw StreamError("update", std::string(path));
}

int64_t CopyStream(FileReader& reader, FileWriter& writer, int64_t count, size_t chunk) {
  int64_t copied = 0;
  std::unique_ptr<char[]> buffer(new char[chunk]);
  while (count < 0 || copied < count) {
    size_t want = chunk;
    if (count >= 0 && static_cast<int64_t>(want) > count - copied) {
      want = static_cast<size_t>(count - copied);
    }
    const size_t n = reader.Read(buffer.get(), want);
    if (n == 0) break;
    writer.Write(buffer.get(), n);
    copied += static_cast<int64_t>(n);
  }
  return copied;
}

}  // namespace qv::platform
