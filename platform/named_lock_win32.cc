// Named locks on Windows: named mutexes of the logon session ("Local\" names). A lock exists
// while some handle to its mutex is open, so a second take (in this process or another) finds
// it existing, and asking whether it is held only opens it for a look.
#include <windows.h>

#include <string>

#include "platform/named_lock.h"
#include "platform/os_error.h"
#include "platform/win32_text.h"

namespace qv::platform {
namespace {

class MutexLock : public NamedLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexLock() override { ::CloseHandle(mutex_); }

 private:
  HANDLE mutex_;
};

std::wstring MutexName(std::string_view name) {
  bool valid = !name.empty() && name.size() <= 200;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) valid = false;
  }
  if (!valid) throw win32::ErrorFor(ERROR_INVALID_NAME, "bad lock name", std::string(name));
  // The bare name in the session's namespace, as other programs name their mutexes: the
  // estimating program creates its lock as "QVZELTRA_2014", and that mutex must be the one seen.
  return L"Local\\" + std::wstring(name.begin(), name.end());
}

}  // namespace

std::unique_ptr<NamedLock> AcquireNamedLock(std::string_view name) {
  const std::wstring wide = MutexName(name);
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, wide.c_str());
  if (mutex == nullptr) {
    // A mutex of that name that this user may not open is someone else's lock.
    if (::GetLastError() == ERROR_ACCESS_DENIED) return nullptr;
    throw LastOsError("take lock", std::string(name));
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return nullptr;
  }
  return std::make_unique<MutexLock>(mutex);
}

bool NamedLockHeld(std::string_view name) {
  try {
    const std::wstring wide = MutexName(name);
    const HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str());
    if (mutex != nullptr) {
      ::CloseHandle(mutex);
      return true;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  } catch (const OsError&) {
    return false;
  }
}

}  // namespace qv::platform
