#include "takeport/split_fields.h"

namespace qv::takeport {

std::vector<std::string> SplitFields(std::string_view text, char separator) {
  std::vector<std::string> fields;
  size_t separators = 0;
  for (char c : text) separators += c == separator;
  fields.reserve(separators + 1);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == separator) {
      fields.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) fields.emplace_back(text.substr(start));
  return fields;
}

}  // namespace qv::takeport
