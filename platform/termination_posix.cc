// Termination requests on POSIX: a signal handler that only raises a flag.
#include <signal.h>

#include <atomic>
#include <string>

#include "platform/os_error.h"
#include "platform/termination.h"

namespace qv::platform {
namespace {

// Never cleared, so TerminationRequested stays true once any of the watched signals has arrived.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void OnRequest(int) { g_requested.store(true); }

}  // namespace

void WatchTerminationRequests() {
  // sa_flags stays 0, so without SA_RESTART a blocking call that the signal interrupts fails with
  // EINTR instead of resuming.
  struct sigaction action {};
  action.sa_handler = OnRequest;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    // A refusal throws at once; handlers already installed for earlier signals stay in place.
    if (::sigaction(signal_number, &action, nullptr) != 0) {
      throw LastOsError("watch termination requests", "signal " + std::to_string(signal_number));
    }
  }
}

bool TerminationRequested() { return g_requested.load(); }

}  // namespace qv::platform
