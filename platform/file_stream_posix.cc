// Streamed files on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace qv::platform {
namespace {

std::string NativeForStream(std::string_view path, const char* operation) {
  try {
    return NativePath(path);
  } catch (const CodePageError&) {
    errno = EINVAL;
    throw LastOsError(operation, std::string(path));
  }
}

}  // namespace

FileReader::FileReader(std::string_view path) : path_(path) {
  const std::string native = NativeForStream(path, "open");
  fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw LastOsError("open", path_);
  struct stat st;
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    OsError error = LastOsError("open", path_);
    ::close(fd_);
    throw error;
  }
  size_ = st.st_size;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

void FileReader::Seek(int64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw LastOsError("seek", path_);
}

size_t FileReader::Read(char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw LastOsError("read", path_);
  }
}

size_t FileReader::ReadAt(int64_t offset, char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, capacity, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw LastOsError("read", path_);
  }
}

FileWriter::FileWriter(std::string_view path, Target target) : path_(path) {
  const std::string native = NativeForStream(path, "write");
  if (target == Target::kNewFile) {
    temp_native_ = native;
  } else {
    final_native_ = native;
    temp_native_ = NativeForStream(SiblingTempPath(path), "write");
  }
  fd_ = ::open(temp_native_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) throw LastOsError("create", path_);
}

FileWriter::FileWriter(std::string_view path, Absent) : path_(path) {
  temp_native_ = NativeForStream(path, "write");
  fd_ = ::open(temp_native_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    temp_native_.clear();  // not ours: the destructor must leave it alone
    if (errno != EEXIST) throw LastOsError("create", path_);
  }
}

std::unique_ptr<FileWriter> FileWriter::TryCreateNew(std::string_view path) {
  std::unique_ptr<FileWriter> writer(new FileWriter(path, Absent{}));
  if (writer->fd_ < 0) return nullptr;
  return writer;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_native_.empty()) ::unlink(temp_native_.c_str());
}

void FileWriter::Write(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw LastOsError("write", path_);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

bool FileWriter::SetModificationTime(int64_t unix_seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::futimens(fd_, times) == 0;
}

void FileWriter::Commit() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw LastOsError("write", path_);
  if (!final_native_.empty() && ::rename(temp_native_.c_str(), final_native_.c_str()) != 0) {
    throw LastOsError("replace", path_);
  }
  temp_native_.clear();
}

void WriteAt(std::string_view path, int64_t offset, std::string_view bytes) {
  const std::string native = NativeForStream(path, "update");
  const int fd = ::open(native.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw LastOsError("update", std::string(path));
  const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (n != static_cast<ssize_t>(bytes.size())) {
    OsError error = LastOsError("update", std::string(path));
    ::close(fd);
    throw error;
  }
  if (::close(fd) != 0) throw LastOsError("update", std::string(path));
}

int64_t CopyStream(FileReader& reader, FileWriter& writer, int64_t count, size_t chunk) {
  int64_t copied = 0;
  // In-kernel copy first; file systems or kernels without it fall back to read and write.
  while (count < 0 || copied < count) {
    size_t want = chunk;
    if (count >= 0 && static_cast<int64_t>(want) > count - copied) {
      want = static_cast<size_t>(count - copied);
    }
    const ssize_t n = ::copy_file_range(reader.fd_, nullptr, writer.fd_, nullptr, want, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
        break;
      }
      throw LastOsError("copy", writer.path_);
    }
    if (n == 0) return copied;
    copied += n;
  }
  if (copied > 0) return copied;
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
