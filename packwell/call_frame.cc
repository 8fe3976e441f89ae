/*
 * Holds the library's shared state and the resources of one call. Application and
 * LibraryEnvironment are each built once, on first use; the environment is built from the
 * executable's folder. A CallFrame may install an owner window for its lifetime. It claims a
 * locked temporary archive name and makes a Tmain that it records as the current window. Its
 * destructor removes the archive, then releases the lock, then destroys the window.
 */
#include "packwell/call_frame.h"

#include <cstdio>
#include <functional>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/runtime_dir.h"

namespace qv::packwell {
namespace {

Tmain* g_current_window = nullptr;

constexpr int kArchiveNames = 100;

}  // namespace

std::string TemporaryFolderFor(const std::string& program_folder) {
  // A program folder that cannot be written falls back to the runtime directory.
  if (platform::FolderIsWritable(program_folder)) return program_folder;
  try {
    return platform::WithTrailingSeparator(platform::AnsiPath(platform::RuntimeDirectory()));
  } catch (const std::exception&) {
    return program_folder;  // the call says that nothing can be made there
  }
}

std::string TemporaryArchiveLockName(const std::string& path) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(std::hash<std::string>{}(path)));
  return std::string("packwell-tmp-") + hex;
}

ApplicationOwner& Application() {
  static ApplicationOwner owner;
  return owner;
}

Environment& LibraryEnvironment() {
  static Environment env = [] {
    const std::string program_folder =
        platform::WithTrailingSeparator(platform::ParentPath(platform::ExecutablePath()));
    return Environment{platform::ui::Ui(), Application(), program_folder, 1000,
                       TemporaryFolderFor(program_folder)};
  }();
  return env;
}

Tmain* CurrentWindow() { return g_current_window; }

CallFrame::CallFrame(Environment& env, std::optional<uint32_t> owner) : env_(env) {
  if (owner) owner_scope_.emplace(env.owner, *owner);
}

CallFrame::~CallFrame() {
  // The file is removed while its lock is still held, so no other call that takes the name can
  // have started on it.
  if (!temporary_archive_.empty() && platform::FileExists(temporary_archive_)) {
    platform::RemoveFile(temporary_archive_);
  }
  archive_lock_.reset();
  DestroyWindow();
}

void CallFrame::DestroyWindow() {
  // Only the frame's own window is cleared, so a window of another frame that is current stays
  // current.
  if (window_ != nullptr && g_current_window == window_.get()) g_current_window = nullptr;
  window_.reset();
}

std::optional<std::string> CallFrame::ClaimTemporaryArchive(std::string_view file_name) {
  const std::string& folder = env_.temporary_folder;
  if (!folder.empty() && platform::FolderIsWritable(folder)) {
    const std::string name(file_name);
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot), extension = name.substr(dot);
    // For "pack.zip" the names tried are pack.zip, pack-2.zip, and so on up to pack-100.zip.
    for (int n = 1; n <= kArchiveNames; ++n) {
      const std::string path = folder + (n == 1 ? name : stem + "-" + std::to_string(n) + extension);
      try {
        archive_lock_ = platform::AcquireNamedLock(TemporaryArchiveLockName(path));
        if (archive_lock_ == nullptr) continue;  // another process's call has it
        // What is there is left from a call that ended without removing it; a pack that adds
        // to its archive must not start from it.
        if (platform::FileExists(path)) platform::RemoveFile(path);
      } catch (const platform::OsError&) {
        // Without a runtime folder there are no locks; the name is used as it is.
      }
      temporary_archive_ = path;
      return path;
    }
  }
  const std::string text = platform::Ansi("无法在文件夹%s中建立临时压缩文件。");
  const size_t at = text.find("%s");
  // This is reached when every name is locked elsewhere, or when the folder is empty or not
  // writable. The notice shows the folder in place of %s, and no archive is claimed.
  ShowNotice(text.substr(0, at) + folder + text.substr(at + 2));
  return std::nullopt;
}

Tmain& CallFrame::NewWindow(bool owned_by_application) {
  window_ = std::make_unique<Tmain>(env_.ui, owned_by_application ? env_.owner.get() : 0,
                                    env_.timer_interval_ms);
  // Replacing window_ destroys any earlier window of this frame, and the new window becomes
  // current.
  g_current_window = window_.get();
  return *window_;
}

}  // namespace qv::packwell
