// Streamed files on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/file_ops_posix.h"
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

OsError ErrorFor(int code, const char* operation, std::string_view path) {
  errno = code;
  return LastOsError(operation, std::string(path));
}

// What replacing the file at `native` must keep of it.
struct Replaced {
  bool exists = false;
  struct stat st {};
};

// Looks at the file a replacement would take the place of, refusing what may not be
// replaced: a link, a read-only file, a folder.
Replaced CheckReplaceable(int at, const std::string& native, std::string_view path) {
  Replaced r;
  if (::fstatat(at, native.c_str(), &r.st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) throw LastOsError("replace", std::string(path));
    return r;
  }
  r.exists = true;
  if (S_ISLNK(r.st.st_mode)) throw ErrorFor(ELOOP, "replace", path);
  if (S_ISDIR(r.st.st_mode)) throw ErrorFor(EISDIR, "replace", path);
  if ((r.st.st_mode & S_IWUSR) == 0) throw ErrorFor(EACCES, "replace", path);
  return r;
}

}  // namespace

FileReader::FileReader(std::string_view path) : path_(path) {
  const std::string native = NativeForStream(path, "open");
  // Without blocking: opening a pipe with no writer would wait for one.
  posix::Fd fd(::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw LastOsError("open", path_);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throw LastOsError("open", path_);
  if (S_ISDIR(st.st_mode)) throw ErrorFor(EISDIR, "open", path_);
  // A pipe or a device would be read until it ends, which may be never.
  if (!S_ISREG(st.st_mode)) throw ErrorFor(EINVAL, "open (not a regular file)", path_);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw LastOsError("open", path_);
  }
  size_ = st.st_size;
  fd_ = fd.Release();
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

FileWriter::FileWriter(std::string_view path, Target target) : path_(path), target_(target) {
  const std::string native = NativeForStream(path, "write");
  mode_t mode = 0666;
  if (target == Target::kNewFile) {
    temp_native_ = native;
  } else {
    // Refused before a byte is written; looked at again when the file is put in place.
    if (target == Target::kReplace && CheckReplaceable(AT_FDCWD, native, path).exists) {
      mode = 0600;  // until Commit gives it the replaced file's permissions
    }
    final_native_ = native;
    temp_native_ = NativeForStream(SiblingTempPath(path), "write");
  }
  fd_ = posix::OpenCreating(temp_native_, O_WRONLY | O_EXCL | O_CLOEXEC, mode);
  if (fd_ < 0) {
    const int error = errno;
    temp_native_.clear();  // not created: nothing of ours to remove
    throw ErrorFor(error, "create", path_);
  }
}

int FileWriter::At() const { return folder_ >= 0 ? static_cast<int>(folder_) : AT_FDCWD; }

FileWriter::FileWriter(const ConfinedFolder& folder, std::string_view name, Target target)
    : path_(folder.path() + std::string(name)), target_(target), folder_(folder.handle_) {
  final_native_ = NativeForStream(name, "write");
  if (target == Target::kNewFile || final_native_.empty() ||
      final_native_.find('/') != std::string::npos) {
    throw ErrorFor(EINVAL, "write", path_);
  }
  mode_t mode = 0666;
  if (target == Target::kReplace && CheckReplaceable(At(), final_native_, path_).exists) {
    mode = 0600;  // until Commit gives it the replaced file's permissions
  }
  // A short name of its own, whatever the length of the final one; a free one is found at the
  // first try unless something else is using such names.
  static std::atomic<unsigned> counter{0};
  for (int tries = 0; fd_ < 0 && tries < 100; ++tries) {
    temp_native_ =
        ".qv" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    fd_ =
        posix::OpenCreatingAt(At(), temp_native_, O_WRONLY | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temp_native_.clear();  // not created: nothing of ours to remove
    throw ErrorFor(error, "create", path_);
  }
}

FileWriter::FileWriter(std::string_view path, Absent) : path_(path), target_(Target::kNewFile) {
  temp_native_ = NativeForStream(path, "write");
  fd_ = posix::OpenCreating(temp_native_, O_WRONLY | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int error = errno;
    temp_native_.clear();  // not ours: the destructor must leave it alone
    if (error != EEXIST) throw ErrorFor(error, "create", path_);
  }
}

std::unique_ptr<FileWriter> FileWriter::TryCreateNew(std::string_view path) {
  std::unique_ptr<FileWriter> writer(new FileWriter(path, Absent{}));
  if (writer->fd_ < 0) return nullptr;
  return writer;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_native_.empty()) ::unlinkat(At(), temp_native_.c_str(), 0);
}

void FileWriter::Write(const char* data, size_t size) {
  if (!posix::WriteAll(fd_, data, size)) throw LastOsError("write", path_);
}

void FileWriter::WriteAt(int64_t offset, const char* data, size_t size) {
  if (!posix::WriteAllAt(fd_, data, size, static_cast<off_t>(offset))) {
    throw LastOsError("write", path_);
  }
}

bool FileWriter::SetModificationTime(int64_t unix_seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::futimens(fd_, times) == 0;
}

void FileWriter::Commit() {
  if (final_native_.empty()) {  // kNewFile: already under its name
    if (::close(fd_) != 0) {
      fd_ = -1;
      throw LastOsError("write", path_);
    }
    fd_ = -1;
    temp_native_.clear();
    return;
  }
  if (forced_ && posix::SyncFile(fd_) != 0) throw LastOsError("write to disk", path_);
  if (target_ == Target::kReplace) {
    const Replaced old = CheckReplaceable(At(), final_native_, path_);
    if (old.exists) {
      if (::fchmod(fd_, old.st.st_mode & 07777) != 0) throw LastOsError("replace", path_);
      // Only a privileged process may give a file away; for others the owner is theirs anyway.
      if (old.st.st_uid != ::geteuid() || old.st.st_gid != ::getegid()) {
        if (::fchown(fd_, old.st.st_uid, old.st.st_gid) != 0) {
          (void)::fchown(fd_, static_cast<uid_t>(-1), old.st.st_gid);
        }
        // Giving a file away clears set-id bits; put back what the old file had.
        (void)::fchmod(fd_, old.st.st_mode & 07777);
      }
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw LastOsError("write", path_);
  const int renamed = target_ == Target::kNewName
                          ? posix::RenameNoReplaceAt(At(), temp_native_, final_native_)
                          : posix::RenameAt(At(), temp_native_, final_native_);
  if (renamed != 0) throw LastOsError("replace", path_);
  temp_native_.clear();
  // The new file is in place and on the disk; forcing its folder only makes the new name
  // durable sooner. A failure there is not reported: the replacement has happened, and saying
  // it failed would have the caller report a save that took place as lost.
  if (forced_) {
    (void)(folder_ >= 0 ? posix::SyncFolder(At()) : posix::SyncFolderOf(final_native_));
  }
}

void WriteAt(std::string_view path, int64_t offset, std::string_view bytes) {
  const std::string native = NativeForStream(path, "update");
  posix::Fd fd(::open(native.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) throw LastOsError("update", std::string(path));
  if (!posix::WriteAllAt(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)) ||
      ::close(fd.Release()) != 0) {
    throw LastOsError("update", std::string(path));
  }
}

int64_t CopyStream(FileReader& reader, FileWriter& writer, int64_t count, size_t chunk) {
  int64_t copied = 0;
  // In-kernel copy first; file systems or kernels without it fall back to read and write.
  while (count < 0 || copied < count) {
    size_t want = chunk;
    if (count >= 0 && static_cast<int64_t>(want) > count - copied) {
      want = static_cast<size_t>(count - copied);
    }
    const ssize_t n = posix::CopyRange(reader.fd_, writer.fd_, want);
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
