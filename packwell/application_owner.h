// The library's application object as far as the calls need it: the window that owns the
// windows and message boxes of a call. An entry point with an owner-window argument installs
// the host's window for the length of the call and puts the earlier one back on every path.
#pragma once

#include <cstdint>

namespace qv::packwell {

class ApplicationOwner {
 public:
  uint32_t get() const { return handle_; }
  void set(uint32_t handle) { handle_ = handle; }

 private:
  uint32_t handle_ = 0;
};

// The library's one application owner.
ApplicationOwner& Application();

// Installs a handle for its own lifetime and restores the earlier one when it goes.
class OwnerScope {
 public:
  OwnerScope(ApplicationOwner& owner, uint32_t handle) : owner_(owner), saved_(owner.get()) {
    owner_.set(handle);
  }
  ~OwnerScope() { owner_.set(saved_); }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  ApplicationOwner& owner_;
  uint32_t saved_;
};

}  // namespace qv::packwell
