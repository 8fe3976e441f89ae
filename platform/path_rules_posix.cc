// Name rules on POSIX: case tells names apart, and a colon is a plain character.
#include <limits.h>

#include <string>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace qv::platform {

bool NamesTellCaseApart() { return true; }

bool ColonIsPathSyntax() { return false; }

bool CanNameFile(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::string native;
  try {
    native = NativePath(name);
  } catch (const CodePageError&) {
    return false;
  }
  return native.size() <= NAME_MAX &&
         native.find_first_of(std::string_view("\0/", 2)) == std::string::npos;
}

}  // namespace qv::platform
