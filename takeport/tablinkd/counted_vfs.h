// SQLite's file layer with every write, truncation, sync and file creation counted by the
// platform's fault-injection seam, so that tests can make any of them fail. Each call goes on
// to the system's own layer; unarmed, the seam only counts.
#pragma once

namespace qv::tablinkd {

// The name to open databases with (registered on first use), or null when SQLite's own layer
// could not be wrapped; the databases then open on the default layer.
const char* CountedVfsName();

}  // namespace qv::tablinkd
