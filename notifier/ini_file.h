// INI files of the update folder (cfg.ini, Htmlcfg.ini): sections of "key=value" lines in the
// ANSI code page. Sections and keys are found without regard to ASCII case; everything else in
// the file (other sections, other keys, comments, their order) is kept when a value is written.
// Every write saves the whole file at once (through a temporary file renamed over it), so no
// file stays open and a failed save leaves the old file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::notifier {

class IniFile {
 public:
  // Binds to the file at `path` (ANSI). Nothing is read until a value is asked for; a missing
  // or unreadable file reads as empty.
  explicit IniFile(std::string path);

  const std::string& path() const { return path_; }

  // The value (text after the first '=', surrounding blanks removed), or `fallback`.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // "1" is true and "0" false; anything else (or nothing) gives `fallback`.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  bool SectionExists(std::string_view section) const;
  // Names of the keys of a section in file order.
  std::vector<std::string> ReadSectionKeys(std::string_view section) const;

  // Sets the value, adding the key (and section) at its end when missing, and saves the file.
  // Throws platform::OsError when the file cannot be written.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Writes "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Removes a section with all its keys and saves the file (nothing happens when missing).
  void EraseSection(std::string_view section);

 private:
  std::string path_;
};

}  // namespace qv::notifier
