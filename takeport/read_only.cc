/*
 * Clears a file's read-only attribute only when it was set, and reports that, so the restore sets
 * it again only where it was cleared.
 */
#include "takeport/read_only.h"

#include "platform/files.h"

namespace qv::takeport {

bool ClearReadOnlyAttribute(std::string_view path) {
  platform::FileAttributes attributes;
  return platform::ReadAttributes(path, &attributes) && attributes.read_only &&
         platform::ClearReadOnly(path);
}

void RestoreReadOnlyAttribute(std::string_view path, bool cleared) {
  if (cleared) platform::SetReadOnly(path);
}

}  // namespace qv::takeport
