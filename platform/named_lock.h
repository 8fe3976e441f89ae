// Named locks between the processes of one user session, the stand-in for named mutexes: a
// lock "exists" while some process holds it. Holding is tied to an open handle, so a process
// that ends (in any way) lets its locks go.
#pragma once

#include <memory>
#include <string_view>

namespace qv::platform {

class NamedLock {
 public:
  virtual ~NamedLock() = default;  // lets the lock go
};

// Takes the lock `name` (ASCII letters, digits, '_' and '-'). Returns null when another holder
// has it. Throws OsError when the lock cannot be looked at (no runtime folder, bad name).
std::unique_ptr<NamedLock> AcquireNamedLock(std::string_view name);

// Whether someone holds the lock `name`. The probe takes the lock for an instant when it is
// free and lets it go at once, so it leaves nothing held. A lock that cannot be looked at
// reads as not held.
bool NamedLockHeld(std::string_view name);

}  // namespace qv::platform
