// Name rules on Windows: names that differ only in case are one file, and a colon names a
// drive ("C:") or a stream ("a.txt:s").
#include "platform/path_rules.h"

namespace qv::platform {

bool NamesTellCaseApart() { return false; }

bool ColonIsPathSyntax() { return true; }

}  // namespace qv::platform
