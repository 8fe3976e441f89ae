// The per-user runtime folder that holds the process-session objects of the system: the files
// behind named locks and the sockets of windows that receive posted messages.
#pragma once

#include <string>

namespace qv::platform {

// $XDG_RUNTIME_DIR when set, otherwise /tmp/qv-runtime-UID, created with mode 0700 when missing.
// The fallback is refused (OsError) when it is not a folder owned by the calling user or when
// others may write to it. The path is native (UTF-8) and has no trailing separator.
std::string RuntimeDirectory();

}  // namespace qv::platform
