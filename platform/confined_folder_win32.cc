// Folders entered without following links, on Windows: each component is opened as itself
// (FILE_FLAG_OPEN_REPARSE_POINT), refused when it is a reparse point (a junction, a folder
// link, any other), and kept open without leave to delete, so that neither it nor a folder
// above it can be renamed, removed or replaced by a link while files are made in it.
#include <windows.h>

#include <utility>

#include "platform/confined_folder.h"
#include "platform/files.h"
#include "platform/win32_text.h"

namespace qv::platform {
namespace {

// No FILE_SHARE_DELETE: while a handle from here is open, nobody else can delete or rename that
// folder, which keeps every folder held open by a ConfinedFolder in place.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Checks '/' and NUL on the ANSI bytes but the backslash only after conversion, because a CP936
// trail byte may be 0x5C; testing the bytes would refuse real double-byte names.
std::wstring WideName(std::string_view name, const std::string& path) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("\0/", 2)) != std::string_view::npos) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, "open folder", path);
  }
  std::wstring wide;
  try {
    wide = win32::Wide(name);
  } catch (const CodePageError&) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, "open folder", path);
  }
  if (wide.find(L'\\') != std::wstring::npos) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, "open folder", path);
  }
  return wide;
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all; FILE_READ_ATTRIBUTES
// is enough for GetFileInformationByHandle and DuplicateHandle.
HANDLE OpenFolder(const std::wstring& wide, DWORD extra_flags) {
  return ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | extra_flags, nullptr);
}

}  // namespace

ConfinedFolder::ConfinedFolder(std::string_view path) : path_(WithTrailingSeparator(path)) {
  std::wstring wide;
  try {
    wide = win32::Wide(path);
  } catch (const CodePageError&) {
    throw win32::ErrorFor(ERROR_INVALID_NAME, "open folder", path_);
  }
  // No FILE_FLAG_OPEN_REPARSE_POINT here, so a link at the caller's own path is followed.
  const HANDLE h = OpenFolder(wide, 0);
  if (h == INVALID_HANDLE_VALUE) throw win32::ErrorFor(::GetLastError(), "open folder", path_);
  handle_ = reinterpret_cast<intptr_t>(h);
}

ConfinedFolder::~ConfinedFolder() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

ConfinedFolder::ConfinedFolder(ConfinedFolder&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      parent_(std::move(other.parent_)) {}

ConfinedFolder& ConfinedFolder::operator=(ConfinedFolder&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    parent_ = std::move(other.parent_);
  }
  return *this;
}

ConfinedFolder ConfinedFolder::Enter(std::string_view name) const {
  ConfinedFolder sub;
  sub.path_ = path_ + std::string(name) + PathSeparator();
  const std::wstring wide = win32::Wide(path_) + WideName(name, sub.path_);
  // An existing entry of that name, whether file, folder or link, is not an error here; what it is
  // gets judged after opening.
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    throw win32::ErrorFor(::GetLastError(), "enter folder", sub.path_);
  }
  // Opens the entry itself, not what a link points to, so the attributes below show a reparse
  // point.
  const HANDLE h = OpenFolder(wide, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) throw win32::ErrorFor(::GetLastError(), "enter folder", sub.path_);
  // Stored in sub at once so that any throw below closes the handle through sub's destructor.
  sub.handle_ = reinterpret_cast<intptr_t>(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    throw win32::ErrorFor(::GetLastError(), "enter folder", sub.path_);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    throw win32::ErrorFor(ERROR_CANT_RESOLVE_FILENAME, "enter folder (a link)", sub.path_);
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw win32::ErrorFor(ERROR_DIRECTORY, "enter folder (not a folder)", sub.path_);
  }
  // The folders above stay open as long as this one is used.
  ConfinedFolder parent;
  parent.path_ = path_;
  // A duplicate handle of this folder is kept through sub.parent_, so the folder stays open even
  // after *this is destroyed.
  if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(handle_),
                         ::GetCurrentProcess(), reinterpret_cast<HANDLE*>(&parent.handle_), 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    // Reset so the destructor of parent does not close whatever the failed call left there.
    parent.handle_ = -1;
    throw win32::ErrorFor(::GetLastError(), "enter folder", sub.path_);
  }
  // Chains the shared grandparents, so the whole path up to the first folder stays held.
  parent.parent_ = parent_;
  sub.parent_ = std::make_shared<const ConfinedFolder>(std::move(parent));
  return sub;
}

ConfinedFolder::Kind ConfinedFolder::Look(std::string_view name) const {
  std::wstring wide;
  try {
    wide = win32::Wide(path_) + WideName(name, path_);
  } catch (const OsError&) {
    return Kind::kOther;
  } catch (const CodePageError&) {
    return Kind::kOther;
  }
  // For a reparse point this reports the point itself; a missing name or a missing folder on the
  // way counts as nothing there.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Kind::kNone
                                                                        : Kind::kOther;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::kFolder;
  // Anything that is neither a folder nor a reparse point counts as a file here.
  return Kind::kFile;
}

bool ConfinedFolder::ClearReadOnly(std::string_view name) const {
  // Only a plain file, as Look sees it, is changed; a link or folder of that name gives false with
  // no change.
  return Look(name) == Kind::kFile && platform::ClearReadOnly(path_ + std::string(name));
}

bool ConfinedFolder::SetReadOnly(std::string_view name) const {
  return Look(name) == Kind::kFile && platform::SetReadOnly(path_ + std::string(name));
}

}  // namespace qv::platform
