// qvhost as-host: holds the estimating program's lock while a command runs, so that a
// notifier started in background mode takes the host as running (and ends once the command
// has ended and the lock is gone).
#include <cstdio>
#include <memory>
#include <string>

#include "notifier/global.h"
#include "platform/child_process.h"
#include "platform/named_lock.h"
#include "tools/qvhost/command.h"

namespace qv::tools {
namespace {

int RunAsHost(const std::vector<std::string>& args) {
  size_t first = 0;
  if (!args.empty() && args[0] == "--") first = 1;
  if (first >= args.size()) throw UsageError("no command given");
  const std::unique_ptr<platform::NamedLock> lock =
      platform::AcquireNamedLock(notifier::kHostLock);
  if (!lock) {
    std::fprintf(stderr, "qvhost as-host: another process holds the host's lock %s\n",
                 std::string(notifier::kHostLock).c_str());
    return 1;
  }
  return platform::RunAndWait(std::vector<std::string>(args.begin() + first, args.end()));
}

}  // namespace

Command AsHostCommand() {
  return {"as-host", "-- COMMAND [ARGS...]",
          "holds the host's lock while COMMAND runs; exits with COMMAND's exit code", RunAsHost};
}

}  // namespace qv::tools
