#include "takeport/read_only.h"

#include "platform/files.h"

namespace qv::takeport {

void ClearReadOnlyAttribute(std::string_view path) {
  platform::FileAttributes attributes;
  if (platform::ReadAttributes(path, &attributes) && attributes.read_only) {
    platform::ClearReadOnly(path);
  }
}

}  // namespace qv::takeport
