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
// running program, which also holds the temporary archives.
Environment& LibraryEnvironment();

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
  Environment& env() { return env_; }

 private:
  Environment& env_;
  std::optional<OwnerScope> owner_scope_;
  std::unique_ptr<Tmain> window_;
  std::string temporary_archive_;
};

// The host's progress routine as the window's callback (none for null).
template <typename Routine>
std::function<void(double)> ProgressRoutine(Routine* routine) {
  if (routine == nullptr) return nullptr;
  return [routine](double percent) { routine(percent); };
}

}  // namespace qv::packwell
