// The export entry: the user chooses the statistics database, the path goes back to the
// caller, and the file's header chooses the route that fills QVEXPRT.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace qv::takeport {

// The caller's buffer holds at least this many bytes: a path of up to 259 bytes and its zero.
inline constexpr size_t kPathBufferSize = 260;

// The routes the entry chooses between (replaced in tests).
struct ExportRoutes {
  std::function<bool(std::string_view)> jet;
  std::function<bool(std::string_view)> wrapper;
};
ExportRoutes DefaultRoutes();

// True when the file's first 30 bytes name the Jet engine ("standard jet db" from byte 4 up
// to the first zero byte, Latin letters compared without case). Throws platform::OsError when
// the file cannot be opened or read.
bool IsJetDatabaseFile(std::string_view path);

// Runs the entry: the open-file dialog, the checks of the chosen path, the copy into
// `buffer` (at least kPathBufferSize bytes) and the route. True for a cancelled dialog and for
// a route that ran to its end; false when the chosen path is refused (not a ".tqk" path, or
// too long for the buffer; the buffer is then untouched), when the file cannot be read, and
// when the route stopped early (the buffer holds the path; the route has shown why). Nothing
// escapes.
bool RunExportEntry(char* buffer, const ExportRoutes& routes = DefaultRoutes());

}  // namespace qv::takeport
