// Folders entered without following links, on POSIX: each component is opened with openat()
// relative to the folder before it, with O_NOFOLLOW | O_DIRECTORY.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/code_page.h"
#include "platform/confined_folder.h"
#include "platform/file_ops_posix.h"
#include "platform/files.h"

namespace qv::platform {
namespace {

OsError ErrorFor(int code, const char* operation, const std::string& path) {
  errno = code;
  return LastOsError(operation, path);
}

// The OS's form of one name; a name that is no single component is refused.
std::string NativeName(std::string_view name, const char* operation, const std::string& path) {
  std::string native;
  try {
    native = NativePath(name);
  } catch (const CodePageError&) {
    throw ErrorFor(EINVAL, operation, path);
  }
  if (native.empty() || native == "." || native == ".." || native.find('/') != std::string::npos ||
      native.find('\0') != std::string::npos) {
    throw ErrorFor(EINVAL, operation, path);
  }
  return native;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

ConfinedFolder::ConfinedFolder(std::string_view path) : path_(WithTrailingSeparator(path)) {
  std::string native;
  try {
    native = NativePath(path);
  } catch (const CodePageError&) {
    throw ErrorFor(EINVAL, "open folder", path_);
  }
  if (native.find('\0') != std::string::npos) throw ErrorFor(EINVAL, "open folder", path_);
  handle_ = ::open(native.empty() ? "." : native.c_str(), kFolderFlags);
  if (handle_ < 0) throw LastOsError("open folder", path_);
}

ConfinedFolder::~ConfinedFolder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

ConfinedFolder::ConfinedFolder(ConfinedFolder&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      parent_(std::move(other.parent_)) {}

ConfinedFolder& ConfinedFolder::operator=(ConfinedFolder&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    parent_ = std::move(other.parent_);
  }
  return *this;
}

ConfinedFolder ConfinedFolder::Enter(std::string_view name) const {
  ConfinedFolder sub;
  sub.path_ = path_ + std::string(name) + PathSeparator();
  const std::string native = NativeName(name, "open folder", sub.path_);
  const int at = static_cast<int>(handle_);
  for (int tries = 0; tries < 2; ++tries) {
    sub.handle_ = ::openat(at, native.c_str(), kFolderFlags | O_NOFOLLOW);
    if (sub.handle_ >= 0) return sub;
    if (errno != ENOENT) break;
    // Made here; something that takes the name meanwhile is looked at by the second open.
    if (posix::MakeFolderAt(at, native, 0777) != 0 && errno != EEXIST) break;
  }
  const int error = errno;
  struct stat st;
  if (::fstatat(at, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    throw ErrorFor(ELOOP, "enter folder (a link)", sub.path_);
  }
  throw ErrorFor(error, error == ENOTDIR ? "enter folder (not a folder)" : "enter folder",
                 sub.path_);
}

ConfinedFolder::Kind ConfinedFolder::Look(std::string_view name) const {
  std::string native;
  try {
    native = NativeName(name, "look at", path_);
  } catch (const OsError&) {
    return Kind::kOther;
  }
  struct stat st;
  if (::fstatat(static_cast<int>(handle_), native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Kind::kNone : Kind::kOther;
  }
  if (S_ISLNK(st.st_mode)) return Kind::kLink;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  return Kind::kOther;
}

namespace {

// Changes the write bits of a regular file of the folder, never through a link: the file is
// opened without following one, and its mode changed on the open descriptor.
bool ChangeWriteBits(int at, const std::string& native, bool writable) {
  const posix::Fd fd(::openat(at, native.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~mode_t{0222});
  if (mode == st.st_mode) return true;
  // fchmod() does not take an O_PATH descriptor; the name is looked up again through the
  // descriptor itself, which cannot be a link.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  return ::chmod(self.c_str(), mode & 07777) == 0;
}

}  // namespace

bool ConfinedFolder::ClearReadOnly(std::string_view name) const {
  try {
    return ChangeWriteBits(static_cast<int>(handle_), NativeName(name, "change", path_), true);
  } catch (const OsError&) {
    return false;
  }
}

bool ConfinedFolder::SetReadOnly(std::string_view name) const {
  try {
    return ChangeWriteBits(static_cast<int>(handle_), NativeName(name, "change", path_), false);
  } catch (const OsError&) {
    return false;
  }
}

}  // namespace qv::platform
