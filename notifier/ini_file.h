// INI files of the update folder (cfg.ini, Htmlcfg.ini): sections of "key=value" lines in the
// ANSI code page. Sections and keys are found without regard to ASCII case; everything else in
// the file (other sections, other keys, comments, their order) is kept when a value is written.
// Every write saves the whole file at once (through a temporary file renamed over it), so no
// file stays open and a failed save leaves the old file.
//
// Lines end in CR LF, LF or CR on reading; each kept line keeps its own ending and new lines
// take the file's first ending (CR LF in a new file). A header "[name]" names a section up to
// its last ']'; "key=value" lines split at the first '='; blank lines, lines starting with ';'
// and lines without '=' are not keys but are kept. The first matching section and the first
// matching key count. ASCII case is ignored in names; the second byte of a two-byte CP936
// character is compared exactly.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::notifier {

// A section or key name as it is written and as it is looked for: line breaks become blanks
// and blanks around it go, so a name reads back under the spelling it was written with. A
// value is read back as its text cleaned the same way.
std::string CleanIniName(std::string_view name);

class IniFile {
 public:
  // Binds to the file at `path` (ANSI). Nothing is read until a value is asked for; a missing
  // or unreadable file reads as empty.
  explicit IniFile(std::string path);

  const std::string& path() const { return path_; }

  // The value (text after the first '=', surrounding blanks removed), or `fallback`.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // A whole number ("1", "0", "-2", "$1F") other than 0 is true and 0 is false; anything that
  // is not a whole number (or nothing) gives `fallback`.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  bool SectionExists(std::string_view section) const;
  // Names of the keys of a section in file order.
  std::vector<std::string> ReadSectionKeys(std::string_view section) const;

  // Sets the value, adding the key (and section) at its end when missing, and saves the file.
  // Line breaks in the section, key or value become blanks (values are single lines); an
  // existing key keeps its spelling. Throws platform::OsError when the file cannot be read or
  // written (an unreadable file is never replaced), std::invalid_argument for a key that
  // cannot be written (empty, starting with ';' or '[', or holding '=').
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Sets several values of one section in order, as WriteString does for each, with one save.
  using KeyValuePair = std::pair<std::string, std::string>;
  void WriteStrings(std::string_view section, const std::vector<KeyValuePair>& values);
  // Writes "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Removes every section of that name with all its lines and saves the file (nothing happens
  // when missing).
  void EraseSection(std::string_view section);

 private:
  std::string path_;
};

}  // namespace qv::notifier
