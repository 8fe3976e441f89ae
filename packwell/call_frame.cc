#include "packwell/call_frame.h"

#include "platform/files.h"

namespace qv::packwell {
namespace {

Tmain* g_current_window = nullptr;

}  // namespace

ApplicationOwner& Application() {
  static ApplicationOwner owner;
  return owner;
}

Environment& LibraryEnvironment() {
  static Environment env = [] {
    const std::string program_folder =
        platform::WithTrailingSeparator(platform::ParentPath(platform::ExecutablePath()));
    return Environment{platform::ui::Ui(), Application(), program_folder, 1000, program_folder};
  }();
  return env;
}

Tmain* CurrentWindow() { return g_current_window; }

CallFrame::CallFrame(Environment& env, std::optional<uint32_t> owner) : env_(env) {
  if (owner) owner_scope_.emplace(env.owner, *owner);
}

CallFrame::~CallFrame() {
  if (!temporary_archive_.empty() && platform::FileExists(temporary_archive_)) {
    platform::RemoveFile(temporary_archive_);
  }
  DestroyWindow();
}

void CallFrame::DestroyWindow() {
  if (window_ != nullptr && g_current_window == window_.get()) g_current_window = nullptr;
  window_.reset();
}

Tmain& CallFrame::NewWindow(bool owned_by_application) {
  window_ = std::make_unique<Tmain>(env_.ui, owned_by_application ? env_.owner.get() : 0,
                                    env_.timer_interval_ms);
  g_current_window = window_.get();
  return *window_;
}

}  // namespace qv::packwell
