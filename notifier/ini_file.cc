// INI files as a list of lines, each kept byte for byte with its own line ending, so that a
// write changes only the line it means.
#include "notifier/ini_file.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "platform/ansi_chars.h"
#include "platform/files.h"

namespace qv::notifier {
namespace {

struct Line {
  std::string text;  // without its line ending
  std::string eol;   // "\r\n", "\n", "\r" or "" (last line without one)
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Line breaks inside a name or value would start new lines of the file (a value could add
// keys or sections of its own); each becomes a blank.
std::string SingleLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back({std::string(bytes.substr(start)), ""});
      break;
    }
    size_t eol_len =
        (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
    lines.push_back(
        {std::string(bytes.substr(start, end - start)), std::string(bytes.substr(end, eol_len))});
    start = end + eol_len;
  }
  return lines;
}

// The section name of a header line "[name]" (blanks around it allowed), or false. The name
// runs to the last ']' so that a name holding ']' reads back as written; a character whose
// second byte is 0x5D is no ']'.
bool SectionName(std::string_view text, std::string_view* name) {
  text = Trim(text);
  if (text.empty() || text.front() != '[') return false;
  const size_t close = platform::FindLastChar(text, ']');
  if (close == std::string_view::npos || close == 0) return false;
  *name = Trim(text.substr(1, close - 1));
  return true;
}

// The key and value of a "key=value" line (split at the first '='), or false for blank lines,
// comments (';') and lines without '='.
bool KeyValue(std::string_view text, std::string_view* key, std::string_view* value) {
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty() || trimmed.front() == ';') return false;
  const size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(trimmed.substr(0, eq));
  if (key->empty()) return false;
  *value = Trim(trimmed.substr(eq + 1));
  return true;
}

// A section as a range of lines: its header line and the lines up to the next header.
struct Section {
  size_t header = 0;
  size_t end = 0;  // one past its last line
};

bool IsHeader(const Line& line) {
  std::string_view unused;
  return SectionName(line.text, &unused);
}

// The first section named `name`.
bool FindSection(const std::vector<Line>& lines, std::string_view name, Section* out) {
  const std::string wanted = CleanIniName(name);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view found;
    if (!SectionName(lines[i].text, &found) || !platform::EqualsAsciiNoCase(found, wanted)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !IsHeader(lines[end])) ++end;
    *out = {i, end};
    return true;
  }
  return false;
}

// The line of the first key named `key` in the section with the key as spelled there and its
// value, or npos.
size_t FindKey(const std::vector<Line>& lines, const Section& s, std::string_view key,
               std::string_view* key_text, std::string_view* value) {
  const std::string wanted = CleanIniName(key);
  for (size_t i = s.header + 1; i < s.end; ++i) {
    if (KeyValue(lines[i].text, key_text, value) && platform::EqualsAsciiNoCase(*key_text, wanted)) return i;
  }
  return std::string::npos;
}

// The file's own line ending for new lines; CR LF for a new file.
std::string LineEnding(const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    if (!l.eol.empty()) return l.eol;
  }
  return "\r\n";
}

std::string Join(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

// A whole number in the forms "12", "-3", "+4" or "$1F" (hexadecimal), within 32 bits.
bool ParseWholeNumber(std::string_view s, int64_t* out) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || ptr != s.data() + s.size() || value > 0xFFFFFFFFull) return false;
  *out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

// Sets one value in the lines: replaces the first matching key of the first matching
// section, or adds the key at the end of that section, or adds the section at the file's end.
void SetValue(std::vector<Line>* lines_ptr, const std::string& section, const std::string& key,
              const std::string& value) {
  std::vector<Line>& lines = *lines_ptr;
  const std::string eol = LineEnding(lines);
  Section s;
  if (FindSection(lines, section, &s)) {
    std::string_view k, v;
    const size_t at = FindKey(lines, s, key, &k, &v);
    if (at != std::string::npos) {
      lines[at].text = std::string(k) + "=" + value;  // the key keeps its spelling
      return;
    }
    // After the section's last non-blank line, so blank lines before the next section stay.
    size_t insert = s.end;
    while (insert > s.header + 1 && Trim(lines[insert - 1].text).empty()) --insert;
    if (lines[insert - 1].eol.empty()) lines[insert - 1].eol = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), Line{key + "=" + value, eol});
    return;
  }
  if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
  lines.push_back({"[" + section + "]", eol});
  lines.push_back({key + "=" + value, eol});
}

// The file's lines. For reading, a missing or unreadable file is empty. For a write, only a
// missing file is: a file that is there but cannot be read must not be replaced by one made
// from nothing.
std::vector<Line> LoadLines(const std::string& path, bool for_write) {
  if (!platform::FileExists(path)) return {};
  if (for_write) return SplitLines(platform::ReadWholeFile(path));
  try {
    return SplitLines(platform::ReadWholeFile(path));
  } catch (const platform::OsError&) {
    return {};
  }
}

void SaveLines(const std::string& path, const std::vector<Line>& lines) {
  platform::WriteWholeFile(path, Join(lines));
}

}  // namespace

std::string CleanIniName(std::string_view name) { return std::string(Trim(SingleLine(name))); }

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  const std::vector<Line> lines = LoadLines(path_, false);
  Section s;
  std::string_view k, v;
  if (FindSection(lines, section, &s) && FindKey(lines, s, key, &k, &v) != std::string::npos) {
    return std::string(v);
  }
  return std::string(fallback);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  const std::string text = ReadString(section, key, "");
  int64_t number = 0;
  if (!ParseWholeNumber(text, &number)) return fallback;
  return number != 0;
}

bool IniFile::SectionExists(std::string_view section) const {
  Section s;
  return FindSection(LoadLines(path_, false), section, &s);
}

std::vector<std::string> IniFile::ReadSectionKeys(std::string_view section) const {
  const std::vector<Line> lines = LoadLines(path_, false);
  std::vector<std::string> keys;
  Section s;
  if (!FindSection(lines, section, &s)) return keys;
  for (size_t i = s.header + 1; i < s.end; ++i) {
    std::string_view k, v;
    if (KeyValue(lines[i].text, &k, &v)) keys.emplace_back(k);
  }
  return keys;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  WriteStrings(section, {{std::string(key), std::string(value)}});
}

void IniFile::WriteStrings(std::string_view section, const std::vector<KeyValuePair>& values) {
  const std::string clean_section = CleanIniName(section);
  // A name whose last byte opens a double-byte character would take the closing ']' of its
  // header, or the '=' after a key, as that character's second byte: it could not be read back.
  if (platform::EndsInsideChar(clean_section)) {
    throw std::invalid_argument("INI section \"" + clean_section + "\" cannot be written");
  }
  for (const auto& [key, value] : values) {
    const std::string clean_key = CleanIniName(key);
    // A key line starting with '[' could read back as a section header.
    if (clean_key.empty() || clean_key.front() == ';' || clean_key.front() == '[' ||
        clean_key.find('=') != std::string::npos || platform::EndsInsideChar(clean_key)) {
      throw std::invalid_argument("INI key \"" + clean_key + "\" cannot be written");
    }
  }
  std::vector<Line> lines = LoadLines(path_, true);
  for (const auto& [key, value] : values) {
    SetValue(&lines, clean_section, CleanIniName(key), SingleLine(value));
  }
  SaveLines(path_, lines);
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section) {
  std::vector<Line> lines = LoadLines(path_, true);
  bool erased = false;
  Section s;
  while (FindSection(lines, section, &s)) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(s.header),
                lines.begin() + static_cast<std::ptrdiff_t>(s.end));
    erased = true;
  }
  if (erased) SaveLines(path_, lines);
}

}  // namespace qv::notifier
