// Double-byte CP936 characters whose second byte equals an ASCII character that the system
// searches for, splits at or folds: '\\', '|', '[', ']', '^', '_', '`', '{', '}', '~', '@' and
// letters. Tests put names and texts holding them through every walk and every export that
// takes paths and texts; each character must come back whole. The bytes are the characters'
// CP936 codes (iconv -f UTF-8 -t CP936).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

struct DoubleByteCase {
  const char* utf8;  // the character, for messages and for UTF-8 paths
  const char* ansi;  // its CP936 bytes
  char trail;        // the ASCII character its second byte equals
};

inline const std::vector<DoubleByteCase>& DoubleByteTable() {
  static const std::vector<DoubleByteCase> table = {
      {"運", "\xDF\x5C", '\\'}, {"乗", "\x81\x5C", '\\'}, {"錦", "\xE5\x5C", '\\'},
      {"亅", "\x81\x7C", '|'},  {"東", "\x96\x7C", '|'},  {"癧", "\xB0\x5B", '['},
      {"癩", "\xB0\x5D", ']'},  {"癪", "\xB0\x5E", '^'},  {"癬", "\xB0\x5F", '_'},
      {"癭", "\xB0\x60", '`'},  {"皗", "\xB0\x7B", '{'},  {"皚", "\xB0\x7D", '}'},
      {"皛", "\xB0\x7E", '~'},  {"癅", "\xB0\x40", '@'},  {"癆", "\xB0\x41", 'A'},
      {"癮", "\xB0\x61", 'a'},
  };
  return table;
}

// Every character of the table in one text, in CP936 / in UTF-8.
inline std::string DoubleByteAll(bool utf8) {
  std::string all;
  for (const DoubleByteCase& c : DoubleByteTable()) all += utf8 ? c.utf8 : c.ansi;
  return all;
}

}  // namespace qv::testing
