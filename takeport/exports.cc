// The library's one export.
#include <cstdint>

#include "boundary/export.h"
#include "takeport/export_entry.h"

// reserved: ignored. path: the caller's buffer of at least 260 bytes, which receives the chosen
// database's path (ANSI, zero-terminated). Returns a one-byte Boolean: true for a cancel and
// for an export that ran to its end, false when the chosen path was refused or the export
// stopped early (then the buffer holds the path).
QV_EXPORT uint8_t QV_CDECL FDdataInterface(int32_t reserved, char* path) {
  (void)reserved;
  try {
    if (path == nullptr) return 1;
    return qv::takeport::RunExportEntry(path) ? 1 : 0;
  } catch (...) {
    return 1;
  }
}
