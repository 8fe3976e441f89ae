// qvhost codes: the SC15 quota code list as the host receives it.
#include <cstdio>
#include <string>

#include "platform/code_page.h"
#include "tests/host_emulator/codelyn_host.h"
#include "tools/qvhost/command.h"

namespace qv::tools {
namespace {

// Each argument must be KIND=0 or KIND=1: the '=' must not come first, and exactly one character
// must follow it. For "TJ=1", eq is 2 and eq+2 equals the size 4, giving kind u"TJ" with flag 1.
// "TJ=10" fails because 4 is not 5, and "=1" fails because eq is 0.
int RunCodes(const std::vector<std::string>& args) {
  host::Standard standard{u"SC15", {}};
  for (const std::string& arg : args) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 2 != arg.size() ||
        (arg[eq + 1] != '0' && arg[eq + 1] != '1')) {
      throw UsageError("expected KIND=0 or KIND=1, got '" + arg + "'");
    }
    standard.kinds.push_back(
        {platform::Utf8ToUtf16(arg.substr(0, eq)), arg[eq + 1] == '1' ? 1 : 0});
  }
  host::Deliverable codelyn("Codelyn");
  host::CodelynHost host(codelyn);
  // A failed load is thrown rather than returned, so it is printed as one error line.
  if (!host.Load({standard})) throw std::runtime_error("loadBcLst reported a failure");
  for (const host::ReadStandard& s : host.Result()) {
    std::printf("standard %s: %zu ranges, %zu codes\n", platform::Utf16ToUtf8(s.code).c_str(),
                s.ranges.size(), s.codes.size());
    for (const host::ReadRange& r : s.ranges) {
      std::printf("range %s letter %s codes %d-%d\n", platform::Utf16ToUtf8(r.kind).c_str(),
                  platform::Utf16ToUtf8(r.letter).c_str(), r.first, r.last);
      // The loop stops at the end of the code list, so a range reaching past it prints only the
      // codes that exist.
      for (int i = r.first; i <= r.last && i < static_cast<int>(s.codes.size()); ++i) {
        const host::ReadCode& c = s.codes[static_cast<size_t>(i)];
        std::printf("  %3d %s %s\n", i, platform::Utf16ToUtf8(c.code).c_str(),
                    c.flag ? "on" : "off");
      }
    }
  }
  return 0;
}

}  // namespace

Command CodesCommand() {
  return {"codes", "[KIND=0|1 ...]",
          "print the SC15 quota code list (ranges and codes with flags); each KIND=FLAG is a "
          "sub-kind setting of the standard, e.g. TJ=1 AZ=0 YL=1, later ones win",
          RunCodes};
}

}  // namespace qv::tools
