// Name rules on POSIX: case tells names apart, and a colon is a plain character.
#include "platform/path_rules.h"

namespace qv::platform {

bool NamesTellCaseApart() { return true; }

bool ColonIsPathSyntax() { return false; }

}  // namespace qv::platform
