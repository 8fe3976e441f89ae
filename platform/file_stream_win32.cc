// Streamed files on Windows: the reader over the C runtime's descriptors (opened with wide
// paths), the writer over OS handles that the runtime wraps, with every write, flush and
// rename going through the counted calls of file_ops_win32.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/file_ops_win32.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/win32_text.h"

namespace qv::platform {
namespace {

std::wstring WideForStream(std::string_view path, const char* operation) {
  try {
    if (path.find('\0') != std::string_view::npos) throw CodePageError("zero byte", 0);
    return win32::Wide(path);
  } catch (const CodePageError&) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, operation, std::string(path));
  }
}

std::wstring WideOfNative(const std::string& native) {
  const std::u16string wide = Utf8ToUtf16(native);
  return std::wstring(wide.begin(), wide.end());
}

std::string NativeOfWide(const std::wstring& wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// The C runtime sets errno and the OS's last error alike; the OS's code is the one reported.
OsError StreamError(const char* operation, const std::string& path) {
  const DWORD code = ::GetLastError();
  return win32::ErrorFor(code != 0 ? code : ERROR_GEN_FAILURE, operation, path);
}

HANDLE OsHandle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A link (reparse point) or a folder at `wide` may not be replaced, nor a read-only file:
// throws for those. Returns the attributes of the file that is there, or
// INVALID_FILE_ATTRIBUTES when nothing is.
DWORD CheckReplaceable(const std::wstring& wide, std::string_view path) {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return attributes;
    throw win32::ErrorFor(code, "replace", std::string(path));
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    throw win32::ErrorFor(ERROR_CANT_RESOLVE_FILENAME, "replace (a link)", std::string(path));
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    throw win32::ErrorFor(ERROR_ACCESS_DENIED, "replace", std::string(path));
  }
  return attributes;
}

// Creates `wide` (which must not exist) for writing and wraps it in a runtime descriptor;
// -1 with the last error set when it could not be created.
int CreateDescriptor(const std::wstring& wide) {
  const HANDLE h = win32::CreateNewFile(wide, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    ::DeleteFileW(wide.c_str());
    ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

// The attributes a replacement carries over from the file it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

FileReader::FileReader(std::string_view path) : path_(path) {
  const std::wstring wide = WideForStream(path, "open");
  ::SetLastError(0);
  fd_ = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd_ < 0) {
    const DWORD code = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw win32::ErrorFor(ERROR_DIRECTORY, "open", path_);
    }
    throw win32::ErrorFor(code != 0 ? code : ERROR_GEN_FAILURE, "open", path_);
  }
  struct _stati64 st;
  const bool stated = ::_fstati64(fd_, &st) == 0;
  // A pipe or a device would be read until it ends, which may be never.
  if (!stated || (st.st_mode & _S_IFDIR) || ::GetFileType(OsHandle(fd_)) != FILE_TYPE_DISK) {
    ::_close(fd_);
    fd_ = -1;
    throw win32::ErrorFor(stated && (st.st_mode & _S_IFDIR) ? ERROR_DIRECTORY : ERROR_BAD_FILE_TYPE,
                          "open (not a regular file)", path_);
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

FileWriter::FileWriter(std::string_view path, Target target) : path_(path), target_(target) {
  const std::wstring wide = WideForStream(path, "write");
  std::wstring temp = wide;
  if (target != Target::kNewFile) {
    // Refused before a byte is written; looked at again when the file is put in place.
    if (target == Target::kReplace) CheckReplaceable(wide, path);
    final_native_ = NativeOfWide(wide);
    temp = WideForStream(SiblingTempPath(path), "write");
  }
  fd_ = CreateDescriptor(temp);
  if (fd_ < 0) throw StreamError("create", path_);
  temp_native_ = NativeOfWide(temp);
}

// The folder is held open, and every folder above it, without leave to rename or delete them:
// the path leads to it as long as it is used.
FileWriter::FileWriter(const ConfinedFolder& folder, std::string_view name, Target target)
    : FileWriter(folder.path() + std::string(name),
                 target == Target::kNewFile ? Target::kNewName : target) {
  folder_ = folder.handle_;
}

FileWriter::FileWriter(std::string_view path, Absent) : path_(path), target_(Target::kNewFile) {
  const std::wstring wide = WideForStream(path, "write");
  fd_ = CreateDescriptor(wide);
  if (fd_ < 0) {
    const DWORD code = ::GetLastError();
    // Something of that name is there: not ours, so the destructor leaves it alone.
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      throw win32::ErrorFor(code != 0 ? code : ERROR_GEN_FAILURE, "create", path_);
    }
    return;
  }
  temp_native_ = NativeOfWide(wide);
}

std::unique_ptr<FileWriter> FileWriter::TryCreateNew(std::string_view path) {
  std::unique_ptr<FileWriter> writer(new FileWriter(path, Absent{}));
  if (writer->fd_ < 0) return nullptr;
  return writer;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::_close(fd_);
  if (!temp_native_.empty()) ::DeleteFileW(WideOfNative(temp_native_).c_str());
}

void FileWriter::Write(const char* data, size_t size) {
  if (!win32::WriteAll(OsHandle(fd_), data, size)) throw StreamError("write", path_);
}

void FileWriter::WriteAt(int64_t offset, const char* data, size_t size) {
  if (!win32::WriteAllAt(OsHandle(fd_), data, size, offset)) throw StreamError("write", path_);
}

bool FileWriter::SetModificationTime(int64_t unix_seconds) {
  const FILETIME t = win32::FileTimeOf(unix_seconds);
  return ::SetFileTime(OsHandle(fd_), nullptr, &t, &t) != 0;
}

void FileWriter::Commit() {
  if (final_native_.empty()) {  // kNewFile: already under its name
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) throw StreamError("write", path_);
    temp_native_.clear();
    return;
  }
  // The bytes reach the disk before the name points at them.
  if (forced_ && !win32::SyncFile(OsHandle(fd_))) throw StreamError("write to disk", path_);
  const int fd = fd_;
  fd_ = -1;
  if (::_close(fd) != 0) throw StreamError("write", path_);
  const std::wstring temp = WideOfNative(temp_native_);
  const std::wstring final_name = WideOfNative(final_native_);
  if (target_ == Target::kReplace) {
    const DWORD old = CheckReplaceable(final_name, path_);
    if (old != INVALID_FILE_ATTRIBUTES && (old & kKeptAttributes) != 0) {
      ::SetFileAttributesW(temp.c_str(), old & kKeptAttributes);
    }
  }
  if (!win32::Rename(temp, final_name, target_ == Target::kReplace)) {
    throw StreamError("replace", path_);
  }
  temp_native_.clear();
}

void WriteAt(std::string_view path, int64_t offset, std::string_view bytes) {
  const std::wstring wide = WideForStream(path, "update");
  // Nothing is written through a link.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    throw win32::ErrorFor(ERROR_CANT_RESOLVE_FILENAME, "update (a link)", std::string(path));
  }
  win32::Handle h(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) throw StreamError("update", std::string(path));
  if (!win32::WriteAllAt(h.get(), bytes.data(), bytes.size(), offset) || !h.Close()) {
    throw StreamError("update", std::string(path));
  }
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
