// The fault-injection seam: counters per operation kind and at most one armed fault.
#include "platform/fault_injection.h"

#include <cstring>
#include <mutex>

#include "platform/qv_platform.h"

namespace qv::platform {
namespace {

// Index order matches FileOp's values, since InjectedFault indexes `counts` by casting the enum to
// int.
constexpr int kKinds = 4;
constexpr const char* kNames[kKinds] = {"create", "write", "sync", "rename"};

// One mutex guards all fields; an armed_kind of -1 means disarmed, and `fired` records that a
// fault went off since the last reset.
struct Seam {
  std::mutex mutex;
  int32_t counts[kKinds] = {};
  int armed_kind = -1;
  int32_t armed_nth = 0;
  int armed_error = 0;
  bool fired = false;
};

Seam& TheSeam() {
  // A function-local static is built on first use, and C++ makes that construction thread-safe.
  static Seam seam;
  return seam;
}

int KindOf(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kKinds; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) return i;
  }
  return -1;
}

}  // namespace

int InjectedFault(FileOp op) {
  Seam& seam = TheSeam();
  const int kind = static_cast<int>(op);
  std::lock_guard<std::mutex> lock(seam.mutex);
  // Counts saturate at INT32_MAX instead of overflowing.
  if (seam.counts[kind] < INT32_MAX) ++seam.counts[kind];
  // Fires only on an exact match: after arming ("write", 3), the third write returns the error and
  // the fourth finds the seam disarmed.
  if (kind != seam.armed_kind || seam.counts[kind] != seam.armed_nth) return 0;
  seam.armed_kind = -1;  // one fault per arming: what follows (the clean-up) runs normally
  seam.fired = true;
  return seam.armed_error;
}

}  // namespace qv::platform

using qv::platform::TheSeam;

int32_t qv_fault_reset(void) {
  auto& seam = TheSeam();
  std::lock_guard<std::mutex> lock(seam.mutex);
  for (int32_t& c : seam.counts) c = 0;
  seam.armed_kind = -1;
  seam.fired = false;
  return 0;
}

// An unknown name, an nth below 1 or a non-positive error gives -1 and leaves the seam as it was;
// otherwise all counts restart from zero before arming.
int32_t qv_fault_arm(const char* operation, int32_t nth, int32_t error) {
  const int kind = qv::platform::KindOf(operation);
  if (kind < 0 || nth < 1 || error <= 0) return -1;
  qv_fault_reset();
  auto& seam = TheSeam();
  std::lock_guard<std::mutex> lock(seam.mutex);
  seam.armed_kind = kind;
  seam.armed_nth = nth;
  seam.armed_error = error;
  return 0;
}

int32_t qv_fault_count(const char* operation) {
  const int kind = qv::platform::KindOf(operation);
  if (kind < 0) return -1;
  auto& seam = TheSeam();
  std::lock_guard<std::mutex> lock(seam.mutex);
  return seam.counts[kind];
}

int32_t qv_fault_fired(void) {
  auto& seam = TheSeam();
  std::lock_guard<std::mutex> lock(seam.mutex);
  return seam.fired ? 1 : 0;
}

int32_t qv_fault_check(const char* operation) {
  const int kind = qv::platform::KindOf(operation);
  // An unknown name returns 0 without counting; a known one counts exactly like a real operation
  // and may fire the fault.
  if (kind < 0) return 0;
  return qv::platform::InjectedFault(static_cast<qv::platform::FileOp>(kind));
}
