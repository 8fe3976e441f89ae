// A folder below which a caller makes folders and files that must stay below it, whatever
// links the tree holds: each subfolder is entered one component at a time from the folder
// before it, and a component that is a symbolic link (on Windows also a junction or any other
// reparse point) is refused, never followed. The folders on the way stay open while they are
// used (on Windows without leave to rename or delete them), so nothing can swap a link in
// between the check and the write. Names and paths are ANSI.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::platform {

class ConfinedFolder {
 public:
  // Opens the folder at `path`, which the caller chose (a link there is followed: it is the
  // user's own way to the folder). Throws OsError.
  explicit ConfinedFolder(std::string_view path);
  ~ConfinedFolder();
  ConfinedFolder(ConfinedFolder&& other) noexcept;
  ConfinedFolder& operator=(ConfinedFolder&& other) noexcept;
  ConfinedFolder(const ConfinedFolder&) = delete;
  ConfinedFolder& operator=(const ConfinedFolder&) = delete;

  // The subfolder `name` (one component), made when nothing has the name. Throws OsError: a
  // link (or reparse point) of that name is refused as a loop (ELOOP on POSIX), anything else
  // that is not a folder as not a folder.
  ConfinedFolder Enter(std::string_view name) const;

  enum class Kind { kNone, kFile, kFolder, kLink, kOther };
  // What has the name here, a link not followed.
  Kind Look(std::string_view name) const;
  // Makes the file of that name writable, or read-only; never through a link. True on success.
  bool ClearReadOnly(std::string_view name) const;
  bool SetReadOnly(std::string_view name) const;

  // The folder's path with a trailing separator, for messages.
  const std::string& path() const { return path_; }

 private:
  friend class FileWriter;
  ConfinedFolder() = default;
  std::string path_;
  intptr_t handle_ = -1;  // the open folder (a descriptor on POSIX, a handle on Windows)
  std::shared_ptr<const ConfinedFolder> parent_;  // kept open while this one is used
};

}  // namespace qv::platform
