// The frame every entry point follows: the owner window installed and put back, the progress
// window created and recorded as the current window, the call's temporary archive deleted and
// the window destroyed on every way out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "packwell/application_owner.h"
#include "packwell/file_progress.h"
#include "platform/named_lock.h"
#include "platform/ui.h"

namespace qv::packwell {

// What the calls take from their surroundings; the exports use the library's own, tests
// their own.
struct Environment {
  platform::ui::Service& ui;
  ApplicationOwner& owner;
  std::string program_folder;  // folder of the host's program file, with a trailing separator
  int timer_interval_ms = 1000;
  // Folder of the calls' temporary archives, with a trailing separator.
  std::string temporary_folder;
};

// The library's environment: the process's UI, the application owner, the folder of the
// running program, which also holds the temporary archives when this process may write there
// (else the user's runtime folder holds them).
Environment& LibraryEnvironment();

// The folder of the temporary archives for a program in `program_folder`: that folder when
// this process may write there; a program installed for all users lies in a folder its users
// cannot write to, and their own runtime folder takes the archives then.
std::string TemporaryFolderFor(const std::string& program_folder);

// The name of the lock that keeps the temporary archive at `path` to one call.
std::string TemporaryArchiveLockName(const std::string& path);

// The progress window of the running call, or null.
Tmain* CurrentWindow();

class CallFrame {
 public:
  // Installs `owner` as the application's owner window when one is given.
  CallFrame(Environment& env, std::optional<uint32_t> owner);
  // Deletes the temporary archive, destroys the window, puts the owner window back.
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  // Creates the call's window, owned by the application's owner window or by none.
  Tmain& NewWindow(bool owned_by_application);
  // Destroys the call's window before the frame ends (the frame would otherwise).
  void DestroyWindow();
  void SetTemporaryArchive(std::string path) { temporary_archive_ = std::move(path); }
  // Claims a temporary archive named `file_name` in the environment's temporary folder for
  // the call: a lock held until the frame ends keeps other processes off it, and when another
  // process holds that name the next free one ("temp-2.zip", ...) is taken. Null, after a
  // notice naming the folder, when no temporary archive can be made there.
  std::optional<std::string> ClaimTemporaryArchive(std::string_view file_name);
  Environment& env() { return env_; }

 private:
  Environment& env_;
  std::optional<OwnerScope> owner_scope_;
  std::unique_ptr<Tmain> window_;
  std::string temporary_archive_;
  std::unique_ptr<platform::NamedLock> archive_lock_;
};

// The host's progress routine as the window's callback (none for null).
template <typename Routine>
std::function<void(double)> ProgressRoutine(Routine* routine) {
  if (routine == nullptr) return nullptr;
  return [routine](double percent) { routine(percent); };
}

}  // namespace qv::packwell
