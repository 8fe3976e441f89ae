// Files and folders on Windows. Paths arrive as CP936 and reach the OS as UTF-16 through the
// wide API, so names outside the machine's own code page work too.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "platform/file_ops_win32.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/shown_text.h"
#include "platform/win32_text.h"

namespace qv::platform {

namespace win32 {

// Asks the system for the message text of `code`; with FORMAT_MESSAGE_ALLOCATE_BUFFER the system
// allocates `buffer` itself, which is why its address is passed as the buffer argument and why it
// is released with LocalFree afterwards. When no text exists, the reason stays "error <code>". The
// result reads "operation 'object': reason", with the object converted lossily from CP936, and it
// keeps the numeric code.
OsError ErrorFor(DWORD code, const std::string& operation, const std::string& object) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string reason = "error " + std::to_string(code);
  if (n > 0 && buffer != nullptr) {
    // wchar_t is 16 bits on Windows, so copying unit by unit keeps the UTF-16 text as it is.
    std::u16string text(buffer, buffer + n);
    // System messages end in a line break, and often a space as well; these are trimmed so that
    // the reason can close the one-line message.
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) {
      text.pop_back();
    }
    reason = Utf16ToUtf8(text);
  }
  if (buffer != nullptr) ::LocalFree(buffer);
  return OsError(operation + " '" + AnsiToUtf8Lossy(object) + "': " + reason,
                 static_cast<int>(code));
}

}  // namespace win32

// GetLastError holds the failure of the calling thread's most recent failing call, so this must be
// called right after the failing call, before any other API call can replace the code.
OsError LastOsError(const std::string& operation, const std::string& object) {
  return win32::ErrorFor(::GetLastError(), operation, object);
}

namespace {

using win32::Handle;
using win32::Wide;

// A zero byte would cut the path short where the OS reads it, so that a different file than
// the one named would be used: such a path names nothing.
bool HasZeroByte(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Paths that are not valid CP936 or hold a zero byte cannot name anything; such a query
// answers "no".
bool TryWide(std::string_view ansi, std::wstring* wide) {
  // A path that converts to nothing, the empty path included, also answers false.
  if (HasZeroByte(ansi)) return false;
  try {
    *wide = Wide(ansi);
    return !wide->empty();
  } catch (const CodePageError&) {
    return false;
  }
}

// For operations that report failures by throwing: a path that cannot name anything becomes an
// OsError with ERROR_INVALID_NAME, carrying the operation and the path as given.
std::wstring WideOrThrow(std::string_view path, const char* operation) {
  std::wstring wide;
  if (!TryWide(path, &wide)) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, operation, std::string(path));
  }
  return wide;
}

// False both for a path that cannot be converted and for one the OS cannot query, such as a
// missing file; FileExists, DirectoryExists, FileSize and the time getter all build on this.
bool Attributes(std::string_view path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  std::wstring wide;
  return TryWide(path, &wide) &&
         ::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, data) != 0;
}

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

// Joins the two halves into one tick count, moves it to the 1970 epoch and divides by 10,000,000
// ticks per second. Times before 1970 round down, not toward zero: since = -1 tick gives -((1 +
// 9999999) / 10000000) = -1, while +15,000,000 ticks gives 1.
int64_t UnixSeconds(const FILETIME& t) {
  const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  const int64_t since = ticks - kEpochTicks;
  return since >= 0 ? since / 10000000 : -((-since + 9999999) / 10000000);
}

// What the link at `wide` leads to, links followed; false when it leads nowhere.
bool LinkTarget(const std::wstring& wide, BY_HANDLE_FILE_INFORMATION* info) {
  // Access 0 opens for querying only, FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened, and
  // without FILE_FLAG_OPEN_REPARSE_POINT the open follows links. Sharing everything keeps the
  // query from clashing with others that hold the file open.
  Handle h(::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return h.valid() && ::GetFileInformationByHandle(h.get(), info) != 0;
}

// Both kinds of slash are accepted when splitting, although PathSeparator only ever produces the
// backslash.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// The inverse of UnixSeconds: seconds times 10,000,000 plus the epoch offset, split into two
// 32-bit halves; 0 gives exactly kEpochTicks.
FILETIME win32::FileTimeOf(int64_t unix_seconds) {
  const uint64_t ticks = static_cast<uint64_t>(unix_seconds * 10000000 + kEpochTicks);
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

char PathSeparator() { return '\\'; }

// A byte-wise swap is enough, because a CP936 trail byte is never below 0x40, so '/' (0x2F) is
// always a real slash.
std::string WithNativeSeparators(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '/', PathSeparator());
  return s;
}

// An empty path stays empty, so it never turns into the root "\\"; "C:\\dir" becomes "C:\\dir\\",
// and a path that already ends in either slash is left alone.
std::string WithTrailingSeparator(std::string_view path) {
  std::string s(path);
  if (!s.empty() && !EndsWithSeparator(s)) s.push_back(PathSeparator());
  return s;
}

// An empty folder returns the name unchanged. The name's leading slashes are stripped so that the
// two parts meet at a single separator: JoinPath("C:\\x", "/y") gives "C:\\x\\y".
std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string s = WithTrailingSeparator(dir);
  while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
  s.append(name);
  return s;
}

// Trailing separators are dropped first, down to one character: "C:\\a\\b\\" gives "C:\\a",
// "\\foo" gives "\\", and a bare name such as "foo" gives "".
std::string ParentPath(std::string_view path) {
  // A CP936 second byte can be 0x5C ('\\'): separators are found by walking the characters.
  while (path.size() > 1 && EndsWithSeparator(path)) {
    path.remove_suffix(1);
  }
  const size_t slash = FindLastSeparator(path);
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return std::string(path.substr(0, 1));
  // Keeps the separator after a drive, so the parent of "C:\\a" is the root "C:\\", not "C:",
  // which Windows reads as that drive's current folder.
  if (slash == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, slash));
}

// Unlike ParentPath, trailing separators are not stripped, so "C:\\a\\" gives an empty name; a
// path with no separator is returned whole.
std::string FileName(std::string_view path) {
  const size_t slash = FindLastSeparator(path);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string NativePath(std::string_view ansi_path) {
  // A zero byte is refused with the same CodePageError type that the conversion throws, so callers
  // need to catch only one type.
  if (HasZeroByte(ansi_path)) throw CodePageError("a path must not hold a zero byte", 0);
  return AnsiToUtf8(ansi_path);
}
std::string AnsiPath(std::string_view native_path) { return Utf8ToAnsi(native_path); }

// Any leading slash counts, which covers "\\\\server" and the drive-rooted "\\dir". Otherwise a
// letter followed by a colon counts; only those two bytes are checked, so "C:foo" counts as well.
bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && IsSeparator(path.front())) return true;
  // A CP936 lead byte is never an ASCII letter, so the first byte alone tells a drive.
  const auto first = static_cast<unsigned char>(path.empty() ? 0 : path.front());
  return path.size() >= 2 && path[1] == ':' &&
         ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
}

std::string CurrentFolder() {
  // Called with a zero-size buffer, it returns the size the buffer needs, including the
  // terminator.
  const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return "";
  std::wstring folder(length, L'\0');
  const DWORD written = ::GetCurrentDirectoryW(length, folder.data());
  // The second call returns the count written without the terminator. A count of at least `length`
  // means the folder got longer between the two calls, and the answer is then "", as for any
  // failure or a name with no CP936 form.
  if (written == 0 || written >= length) return "";
  folder.resize(written);
  try {
    return win32::Ansi(folder);
  } catch (const CodePageError&) {
    return "";
  }
}

bool FileExists(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows keeps no "may create files here" bit that a query could read (a folder's read-only
// attribute says nothing about it), so a file is made there and is gone again on closing.
bool FolderIsWritable(std::string_view path) {
  // The process id together with this counter keeps probe names apart across threads and
  // processes; CREATE_NEW also fails rather than reusing a file that is already there.
  static std::atomic<unsigned> counter{0};
  if (!DirectoryExists(path)) return false;
  std::wstring probe;
  if (!TryWide(JoinPath(path, ".qv-probe-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(counter.fetch_add(1))),
               &probe)) {
    return false;
  }
  // A fault injected for creation makes the folder read as not writable without touching the disk.
  if (InjectedFault(FileOp::kCreate) != 0) return false;  // the probe counts as a creation
  // FILE_FLAG_DELETE_ON_CLOSE removes the probe when `h` closes at the end of this function. Share
  // mode 0 keeps anyone else from opening it in the meantime.
  Handle h(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr));
  return h.valid();
}

bool DirectoryExists(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectories(std::string_view path) {
  // A zero byte throws, while a path that is merely not valid CP936 returns false on the next
  // step.
  if (HasZeroByte(path)) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, "create folder", std::string(path));
  }
  std::wstring wide;
  if (!TryWide(path, &wide)) return false;
  // Tries each prefix that ends at a separator or at the end of the path: "C:\\a\\b" tries "C:"
  // (skipped as a drive), then "C:\\a", then "C:\\a\\b". Starting at 1 keeps the leading slash of
  // "\\dir" from producing an empty prefix.
  for (size_t pos = 1; pos <= wide.size(); ++pos) {
    if (pos == wide.size() || wide[pos] == L'\\' || wide[pos] == L'/') {
      const std::wstring part = wide.substr(0, pos);
      if (part.size() == 2 && part[1] == L':') continue;  // a drive
      // Already-exists and access-denied are tolerated on the way down, since a parent can deny
      // creation while already being there; the final DirectoryExists decides the outcome.
      if (!win32::MakeFolder(part) &&
          ::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_ACCESS_DENIED) {
        return false;
      }
    }
  }
  return DirectoryExists(path);
}

// DeleteFileW refuses read-only files, which is why DeleteTree clears that attribute before
// calling this.
bool RemoveFile(std::string_view path) {
  std::wstring wide;
  return TryWide(path, &wide) && ::DeleteFileW(wide.c_str()) != 0;
}

bool DeleteTree(std::string_view path) {
  std::wstring wide;
  if (!TryWide(path, &wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // A path that is already gone counts as deleted.
  if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError() == ERROR_FILE_NOT_FOUND ||
                                                    ::GetLastError() == ERROR_PATH_NOT_FOUND;
  // A link (a reparse point) is removed itself, never entered: a folder link goes with
  // RemoveDirectoryW, which leaves what it leads to alone.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(wide.c_str()) != 0
                                                   : ::DeleteFileW(wide.c_str()) != 0;
  }
  // A plain file: its read-only attribute is cleared first, because DeleteFileW would otherwise
  // refuse it.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ClearReadOnly(path);
    return RemoveFile(path);
  }
  try {
    // The children's results are ignored here; anything left behind makes the final
    // RemoveDirectoryW fail, so a single leftover fails the whole call. Links are handed to
    // DeleteTree, whose reparse-point branch removes them without entering them.
    for (const DirectoryEntry& e : ListDirectory(path)) {
      const std::string child = JoinPath(path, e.name);
      if (e.directory || e.link) {
        DeleteTree(child);
      } else {
        ClearReadOnly(child);
        RemoveFile(child);
      }
    }
  } catch (const OsError&) {
    // A folder that cannot be listed cannot be emptied, so the call answers false instead of
    // throwing.
    return false;
  }
  return ::RemoveDirectoryW(WideOrThrow(path, "delete folder").c_str()) != 0;
}

void RenameFile(std::string_view from, std::string_view to) {
  // Both paths are converted before anything is renamed, so a bad target is reported as "rename
  // to" and nothing is touched.
  const std::wstring a = WideOrThrow(from, "rename");
  const std::wstring b = WideOrThrow(to, "rename to");
  if (!win32::Rename(a, b, true)) throw LastOsError("rename", std::string(from));
}

// `out` is written only when the query succeeds.
bool ReadAttributes(std::string_view path, FileAttributes* out) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, &data)) return false;
  out->directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out->read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  out->hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  return true;
}

// Reads the current attributes and flips only the read-only bit, keeping all the others. No call
// is made when nothing would change. SetFileAttributesW does not take 0, so FILE_ATTRIBUTE_NORMAL
// is passed instead: a file marked only read-only becomes 0 once cleared, and is therefore sent as
// NORMAL.
static bool ChangeReadOnly(std::string_view path, bool read_only) {
  std::wstring wide;
  if (!TryWide(path, &wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD wanted = read_only ? (attributes | FILE_ATTRIBUTE_READONLY)
                                 : (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (wanted == attributes) return true;
  return ::SetFileAttributesW(wide.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) != 0;
}

bool ClearReadOnly(std::string_view path) { return ChangeReadOnly(path, false); }
bool SetReadOnly(std::string_view path) { return ChangeReadOnly(path, true); }

// The last write time, in whole seconds rounded down.
bool GetModificationTime(std::string_view path, int64_t* unix_seconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, &data)) return false;
  *unix_seconds = UnixSeconds(data.ftLastWriteTime);
  return true;
}

bool SetModificationTime(std::string_view path, int64_t unix_seconds) {
  std::wstring wide;
  if (!TryWide(path, &wide)) return false;
  // FILE_WRITE_ATTRIBUTES is enough for SetFileTime, and FILE_FLAG_BACKUP_SEMANTICS lets folders
  // be opened. Since the open follows links, the time of a link's target is the one changed.
  Handle h(::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return false;
  const FILETIME t = win32::FileTimeOf(unix_seconds);
  // The last access and last write times both get the new value; the creation time (nullptr) is
  // left as it is.
  return ::SetFileTime(h.get(), nullptr, &t, &t) != 0;
}

int64_t FileSize(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // -1 stands for a folder, a missing path or one that cannot be converted.
  if (!Attributes(path, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The volume serial number together with the file index identify a file. Links are followed, so a
// link and its target yield the same identity.
bool GetFileIdentity(std::string_view path, FileIdentity* out) {
  std::wstring wide;
  if (!TryWide(path, &wide)) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!LinkTarget(wide, &info)) return false;
  out->device = info.dwVolumeSerialNumber;
  out->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Both paths must resolve; if either cannot be opened, the answer is false.
bool SameFile(std::string_view a, std::string_view b) {
  FileIdentity x, y;
  return GetFileIdentity(a, &x) && GetFileIdentity(b, &y) && x == y;
}

// Any reparse point counts, whatever its kind; the attribute is read without following it.
bool IsSymbolicLink(std::string_view path) {
  std::wstring wide;
  if (!TryWide(path, &wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::vector<DirectoryEntry> ListDirectory(std::string_view path,
                                          std::vector<DirectoryEntry>* unnamed) {
  // A path that already ends in a separator gets only "*" appended, so "C:\\" gives "C:\\*"
  // instead of "C:\\\\*".
  const std::wstring pattern = WideOrThrow(path, "list folder") +
                               (EndsWithSeparator(path) ? L"*" : L"\\*");
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
  std::vector<DirectoryEntry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    // FindFirstFileW reports ERROR_FILE_NOT_FOUND when nothing matches the pattern, and that is
    // read as an empty listing instead of a failure.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return entries;  // an empty drive root
    throw LastOsError("list folder", std::string(path));
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    DirectoryEntry e;
    bool named = true;
    try {
      e.name = win32::Ansi(name);
    } catch (const CodePageError&) {
      // A name with no ANSI form cannot be handed to the components as a name.
      if (unnamed == nullptr) continue;
      // With `unnamed` given, such an entry still appears there under a shown form and is kept
      // apart from `entries`, because its name cannot be used as a path.
      e.name = Utf16ShownAsAnsi(std::u16string(name.begin(), name.end()));
      named = false;
    }
    e.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    e.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    DWORD attributes = found.dwFileAttributes;
    FILETIME modified = found.ftLastWriteTime;
    int64_t size = (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (e.link) {
      // The listing describes the link itself; the entry describes what it leads to.
      BY_HANDLE_FILE_INFORMATION info;
      // `pattern` without its final "*" is the folder followed by a separator, so appending the
      // name gives the entry's full path. A link that leads nowhere is left out of the listing.
      if (!LinkTarget(pattern.substr(0, pattern.size() - 1) + name, &info)) continue;
      attributes = info.dwFileAttributes;
      modified = info.ftLastWriteTime;
      size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    e.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Folders always report size 0, whatever the listing says.
    e.size = e.directory ? 0 : size;
    e.modified = UnixSeconds(modified);
    (named ? entries : *unnamed).push_back(std::move(e));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  const auto by_name = [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return a.name < b.name;
  };
  // An ordinary comparison of the CP936 bytes, not a case-insensitive order.
  std::sort(entries.begin(), entries.end(), by_name);
  if (unnamed != nullptr) std::sort(unnamed->begin(), unnamed->end(), by_name);
  return entries;
}

std::string SiblingTempPath(std::string_view path) {
  if (HasZeroByte(path)) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, "find a temporary name for", std::string(path));
  }
  static std::atomic<unsigned> counter{0};
  // Bounded, so that a folder where every name reads as taken cannot hang the call.
  constexpr int kTries = 1000;
  for (int i = 0; i < kTries; ++i) {
    // The candidate is "<path>.tmp<pid>-<n>". The counter is shared by every call in the process,
    // so successive calls in the same process never produce the same name.
    std::string candidate = std::string(path) + ".tmp" +
                            std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(counter.fetch_add(1));
    // A name that is taken by either a file or a folder is skipped.
    if (!FileExists(candidate) && !DirectoryExists(candidate)) return candidate;
  }
  throw win32::ErrorFor(ERROR_FILE_EXISTS, "find a free temporary name beside", std::string(path));
}

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // When the name is cut short, GetModuleFileNameW returns the full buffer size; n equal to the
    // size therefore means the buffer was too small.
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw LastOsError("find program file", "");
    if (n < buffer.size()) {
      buffer.resize(n);
      return win32::Ansi(buffer);
    }
    // Doubles the buffer until the name fits: 260, then 520, 1040 and so on.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qv::platform
