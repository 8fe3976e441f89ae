// Files and folders on POSIX. Paths arrive as CP936 and are handed to the OS as UTF-8.
#include <dirent.h>
#include <limits.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_ops_posix.h"
#include "platform/files.h"
#include "platform/shown_text.h"

namespace qv::platform {

OsError LastOsError(const std::string& operation, const std::string& object) {
  const int code = errno;
  return OsError(operation + " '" + AnsiToUtf8Lossy(object) + "': " + std::strerror(code), code);
}

namespace {

// A zero byte would cut the path short where the OS reads it, so that a different file than
// the one named would be used: such a path names nothing.
bool HasZeroByte(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Paths that are not valid CP936 or hold a zero byte cannot name anything; such a query
// answers "no".
bool TryNative(std::string_view ansi, std::string* native) {
  if (HasZeroByte(ansi)) return false;
  try {
    *native = AnsiToUtf8(ansi);
    return true;
  } catch (const CodePageError&) {
    return false;
  }
}

bool Stat(std::string_view path, struct stat* st) {
  std::string native;
  return TryNative(path, &native) && !native.empty() && ::stat(native.c_str(), st) == 0;
}

std::string NativeOrThrow(std::string_view path, const char* operation) {
  std::string native;
  if (!TryNative(path, &native)) {
    errno = EINVAL;
    throw LastOsError(operation, std::string(path));
  }
  return native;
}

using posix::Fd;

// An open folder stream, closed however the reading ends.
class Dir {
 public:
  explicit Dir(DIR* dir) : dir_(dir) {}
  ~Dir() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace

char PathSeparator() { return '/'; }

std::string WithNativeSeparators(std::string_view path) { return std::string(path); }

std::string WithTrailingSeparator(std::string_view path) {
  std::string s(path);
  if (!s.empty() && s.back() != PathSeparator()) s.push_back(PathSeparator());
  return s;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string s = WithTrailingSeparator(dir);
  while (!name.empty() && name.front() == PathSeparator()) name.remove_prefix(1);
  s.append(name);
  return s;
}

std::string ParentPath(std::string_view path) {
  while (path.size() > 1 && path.back() == PathSeparator()) path.remove_suffix(1);
  const size_t slash = path.rfind(PathSeparator());
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string FileName(std::string_view path) {
  const size_t slash = path.rfind(PathSeparator());
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string NativePath(std::string_view ansi_path) {
  if (HasZeroByte(ansi_path)) throw CodePageError("a path must not hold a zero byte", 0);
  return AnsiToUtf8(ansi_path);
}
std::string AnsiPath(std::string_view native_path) { return Utf8ToAnsi(native_path); }

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string CurrentFolder() {
  std::string folder(PATH_MAX, '\0');
  if (::getcwd(folder.data(), folder.size()) == nullptr) return "";
  folder.resize(std::char_traits<char>::length(folder.c_str()));
  try {
    return AnsiPath(folder);
  } catch (const CodePageError&) {
    return "";
  }
}

bool FileExists(std::string_view path) {
  struct stat st;
  return Stat(path, &st) && !S_ISDIR(st.st_mode);
}

// The folder's mode bits do not tell: a process of the superuser passes access() for any
// folder, a read-only mount or an access list may refuse what the bits allow. So a file is
// made there and removed again.
bool FolderIsWritable(std::string_view path) {
  static std::atomic<unsigned> counter{0};
  std::string native;
  if (!DirectoryExists(path) || !TryNative(path, &native)) return false;
  const std::string probe = native + "/.qv-probe-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
  Fd fd(posix::OpenCreating(probe, O_WRONLY | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  ::unlink(probe.c_str());
  return true;
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  return Stat(path, &st) && S_ISDIR(st.st_mode);
}

namespace {

bool IsFolder(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder and whichever of its parents are missing. The folder itself is tried first:
// mostly its parent is there, and one call does it.
bool MakeFolders(const std::string& native) {
  if (posix::MakeFolder(native, 0777) == 0) return true;
  if (errno == EEXIST) return IsFolder(native);
  if (errno != ENOENT) return false;
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;  // the parent is there
  if (!MakeFolders(native.substr(0, slash))) return false;
  if (posix::MakeFolder(native, 0777) == 0) return true;
  return errno == EEXIST && IsFolder(native);
}

}  // namespace

bool CreateDirectories(std::string_view path) {
  if (HasZeroByte(path)) {
    errno = EINVAL;
    throw LastOsError("create folder", std::string(path));
  }
  std::string native;
  if (!TryNative(path, &native) || native.empty()) return false;
  // A trailing separator names the folder its last part makes.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return MakeFolders(native);
}

bool RemoveFile(std::string_view path) {
  std::string native;
  return TryNative(path, &native) && ::unlink(native.c_str()) == 0;
}

namespace {

// The names in the folder open as `dir_fd`, without "." and "..". The folder's own descriptor
// stays open for the caller; the stream reads through a duplicate of it.
bool NamesIn(int dir_fd, std::vector<std::string>* names) {
  const int dup_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return false;
  Dir dir(::fdopendir(dup_fd));
  if (dir.get() == nullptr) {
    ::close(dup_fd);
    return false;
  }
  ::rewinddir(dir.get());
  while (struct dirent* d = ::readdir(dir.get())) {
    const std::string_view name = d->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  return true;
}

// Empties the folder open as `dir_fd`. Every entry is looked at without following links and
// every folder is entered through a descriptor opened with O_NOFOLLOW, so a link (even one
// swapped in while the walk runs) is removed itself and never leads the walk outside.
bool EmptyFolder(int dir_fd) {
  std::vector<std::string> names;
  if (!NamesIn(dir_fd, &names)) return false;
  bool ok = true;
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = ok && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd child(::openat(dir_fd, name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child.get() < 0 || !EmptyFolder(child.get())) {
        ok = false;
        continue;
      }
      if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool DeleteTree(std::string_view path) {
  std::string native;
  if (!TryNative(path, &native) || native.empty()) return false;
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(native.c_str()) == 0;
  Fd dir(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0 || !EmptyFolder(dir.get())) return false;
  return ::rmdir(native.c_str()) == 0;
}

bool GetFileIdentity(std::string_view path, FileIdentity* out) {
  struct stat st;
  if (!Stat(path, &st)) return false;
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool SameFile(std::string_view a, std::string_view b) {
  FileIdentity x, y;
  return GetFileIdentity(a, &x) && GetFileIdentity(b, &y) && x == y;
}

bool IsSymbolicLink(std::string_view path) {
  std::string native;
  struct stat st;
  return TryNative(path, &native) && !native.empty() && ::lstat(native.c_str(), &st) == 0 &&
         S_ISLNK(st.st_mode);
}

void RenameFile(std::string_view from, std::string_view to) {
  std::string a = NativeOrThrow(from, "rename");
  std::string b = NativeOrThrow(to, "rename to");
  if (posix::Rename(a, b) != 0) throw LastOsError("rename", std::string(from));
}

bool ReadAttributes(std::string_view path, FileAttributes* out) {
  struct stat st;
  if (!Stat(path, &st)) return false;
  out->directory = S_ISDIR(st.st_mode);
  out->read_only = (st.st_mode & S_IWUSR) == 0;
  const std::string name = FileName(path);
  out->hidden = !name.empty() && name[0] == '.' && name != "." && name != "..";
  return true;
}

bool ClearReadOnly(std::string_view path) {
  struct stat st;
  if (!Stat(path, &st)) return false;
  if (st.st_mode & S_IWUSR) return true;
  return ::chmod(AnsiToUtf8(path).c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool GetModificationTime(std::string_view path, int64_t* unix_seconds) {
  struct stat st;
  if (!Stat(path, &st)) return false;
  *unix_seconds = st.st_mtime;
  return true;
}

bool SetModificationTime(std::string_view path, int64_t unix_seconds) {
  std::string native;
  if (!TryNative(path, &native)) return false;
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_usec = times[1].tv_usec = 0;
  return ::utimes(native.c_str(), times) == 0;
}

int64_t FileSize(std::string_view path) {
  struct stat st;
  if (!Stat(path, &st) || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

std::vector<DirectoryEntry> ListDirectory(std::string_view path,
                                          std::vector<DirectoryEntry>* unnamed) {
  std::string native = NativeOrThrow(path, "list folder");
  Dir dir(::opendir(native.c_str()));
  if (dir.get() == nullptr) throw LastOsError("list folder", std::string(path));
  std::vector<DirectoryEntry> entries;
  while (struct dirent* d = ::readdir(dir.get())) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = native + "/" + name;
    struct stat st;
    if (::lstat(child.c_str(), &st) != 0) continue;  // vanished
    DirectoryEntry e;
    e.link = S_ISLNK(st.st_mode);
    if (e.link && ::stat(child.c_str(), &st) != 0) continue;  // a link that leads nowhere
    bool named = true;
    try {
      e.name = AnsiPath(name);
    } catch (const CodePageError&) {
      // A name with no ANSI form cannot be handed to the components as a name.
      if (unnamed == nullptr) continue;
      e.name = Utf8ShownAsAnsi(name);
      named = false;
    }
    e.directory = S_ISDIR(st.st_mode);
    e.special = !e.directory && !S_ISREG(st.st_mode);
    e.hidden = name[0] == '.';
    e.size = e.directory ? 0 : st.st_size;
    e.modified = st.st_mtime;
    (named ? entries : *unnamed).push_back(std::move(e));
  }
  const auto by_name = [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return a.name < b.name;
  };
  std::sort(entries.begin(), entries.end(), by_name);
  if (unnamed != nullptr) std::sort(unnamed->begin(), unnamed->end(), by_name);
  return entries;
}

std::string SiblingTempPath(std::string_view path) {
  static std::atomic<unsigned> counter{0};
  if (HasZeroByte(path)) {
    errno = EINVAL;
    throw LastOsError("find a temporary name for", std::string(path));
  }
  // A free name is found at the first try unless something else is using our names; the
  // search is bounded so that a folder where every name reads as taken cannot hang the call.
  constexpr int kTries = 1000;
  for (int i = 0; i < kTries; ++i) {
    std::string candidate = std::string(path) + ".tmp" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
    if (!FileExists(candidate) && !DirectoryExists(candidate)) return candidate;
  }
  errno = EEXIST;
  throw LastOsError("find a free temporary name beside", std::string(path));
}

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n < 0) throw LastOsError("find program file", "/proc/self/exe");
  return AnsiPath(std::string(buffer, static_cast<size_t>(n)));
}

}  // namespace qv::platform
