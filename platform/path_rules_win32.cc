// Name rules on Windows: names that differ only in case are one file, and a colon names a
// drive ("C:") or a stream ("a.txt:s").
#include <string>

#include "platform/code_page.h"
#include "platform/path_rules.h"

namespace qv::platform {

bool NamesTellCaseApart() { return false; }

bool ColonIsPathSyntax() { return true; }

bool CanNameFile(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::u16string wide;
  try {
    wide = AnsiToUtf16(name);
  } catch (const CodePageError&) {
    return false;
  }
  if (wide.size() > 255 || wide.back() == u'.' || wide.back() == u' ') return false;
  for (const char16_t c : wide) {
    if (c < 32 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace qv::platform
