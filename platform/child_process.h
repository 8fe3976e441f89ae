// Running another program and waiting for it, for tools that wrap a command (qvhost as-host).
#pragma once

#include <string>
#include <vector>

namespace qv::platform {

// Runs the program `argv[0]` (looked up on PATH when it has no separator) with the arguments
// `argv`, the caller's environment and standard streams, and waits for it to end. Returns its
// exit code; a program ended by a signal answers 128 plus the signal's number. Descriptors
// opened close-on-exec (every lock and file of the platform layer) are not inherited. Throws
// OsError when the program cannot be started.
int RunAndWait(const std::vector<std::string>& argv);

}  // namespace qv::platform
