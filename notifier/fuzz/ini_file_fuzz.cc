// libFuzzer target for the INI files and the time stamps kept in them. The input is split at
// zero bytes into the file's bytes, a section, a key, a value and a section to erase (missing
// parts are taken from the file's first section and key). Every value the file holds is read
// as text, flag and time stamp; then one value is written and one section erased, and after
// each the file must read back: the written value under its key, every other value as before,
// the erased section gone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "notifier/ini_file.h"
#include "notifier/stamp.h"
#include "platform/ansi_chars.h"
#include "platform/files.h"
#include "tests/support/fuzz_input.h"

namespace {

using qv::notifier::CleanIniName;
using qv::notifier::IniFile;

void Check(bool ok) {
  if (!ok) abort();
}

// The fallback of the reads: a value is one line, so no stored value can be this one (a
// sentinel on one line could be written by the input itself and then read back).
constexpr std::string_view kMissing = "\n(missing)\n";

// Names compared with ASCII letters folded, a double-byte character taken whole: two names that
// differ here are different names for the INI file too (it folds no more than this).
std::string Folded(std::string_view s) { return qv::platform::AsciiLower(s); }

// The section names of the header lines, roughly as a reader of the file would find them;
// only used to know which sections to look into.
std::vector<std::string> SectionNames(std::string_view bytes) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string line = CleanIniName(bytes.substr(start, end - start));
    const size_t close = qv::platform::FindLastChar(line, ']');
    if (!line.empty() && line.front() == '[' && close != std::string::npos) {
      names.push_back(CleanIniName(line.substr(1, close - 1)));
    }
    start = end + 1;
  }
  return names;
}

// The time stamp reading of a stored value: what reads as a date-time renders and reads back
// as the same date-time.
void CheckStamp(std::string_view value) {
  (void)qv::notifier::StoredStamp(value);
  if (const auto t = qv::notifier::ParseStamp(value)) {
    const auto again = qv::notifier::ParseStamp(qv::notifier::FormatStamp(*t));
    Check(again.has_value() && *again == *t);
  }
}

struct Value {
  std::string section, key, value;
};
using Values = std::vector<Value>;

// Every value of every section, as the names find it (first match wins, as in the file).
Values ReadAll(const IniFile& ini, const std::vector<std::string>& sections) {
  Values values;
  for (const std::string& section : sections) {
    for (const std::string& key : ini.ReadSectionKeys(section)) {
      const std::string value = ini.ReadString(section, key, kMissing);
      Check(value != kMissing);
      (void)ini.ReadBool(section, key, false);
      CheckStamp(value);
      values.push_back({section, key, value});
    }
  }
  return values;
}

// Every value of `before` other than those `changed` accepts reads the same in `ini` now.
template <typename Changed>
void CheckKept(const IniFile& ini, const Values& before, Changed changed) {
  for (const Value& v : before) {
    if (changed(Folded(CleanIniName(v.section)), Folded(CleanIniName(v.key)))) continue;
    Check(ini.ReadString(v.section, v.key, kMissing) == v.value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::testing::PartOr;
  const std::vector<std::string> parts = qv::testing::SplitAtZero(data, size);
  const std::string path = qv::testing::RunScratch() / "cfg.ini";
  qv::platform::WriteWholeFile(path, parts[0]);
  IniFile ini(path);

  std::vector<std::string> sections = SectionNames(parts[0]);
  const std::string first_section = sections.empty() ? "Msg" : sections.front();
  std::string first_key = "BuildTime";
  if (const auto keys = ini.ReadSectionKeys(first_section); !keys.empty()) first_key = keys[0];
  const std::string section = PartOr(parts, 1, first_section);
  const std::string key = PartOr(parts, 2, first_key);
  const std::string value = PartOr(parts, 3, "2024-02-29 23:59:59");
  const std::string erased = PartOr(parts, 4, first_section);
  sections.push_back(section);
  sections.push_back(erased);
  (void)ini.SectionExists(section);

  const Values before = ReadAll(ini, sections);
  const std::string clean_section = CleanIniName(section);
  const std::string clean_key = CleanIniName(key);
  bool written = false;
  try {
    ini.WriteString(section, key, value);
    written = true;
  } catch (const std::invalid_argument&) {
    // A key that cannot be written is refused before the file is touched.
    Check(qv::platform::ReadWholeFile(path) == parts[0]);
  }
  if (written) {
    Check(ini.SectionExists(clean_section));
    Check(ini.ReadString(clean_section, clean_key, kMissing) == CleanIniName(value));
    CheckKept(ini, before, [&](const std::string& s, const std::string& k) {
      return s == Folded(clean_section) && k == Folded(clean_key);
    });
  }

  sections.push_back(clean_section);
  const Values after_write = ReadAll(ini, sections);
  ini.EraseSection(erased);
  Check(!ini.SectionExists(erased));
  CheckKept(ini, after_write, [&](const std::string& s, const std::string&) {
    return s == Folded(CleanIniName(erased));
  });
  return 0;
}
