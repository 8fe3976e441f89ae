#include "takeport/split_fields.h"

namespace qv::takeport {

std::vector<std::string> SplitFields(std::string_view text, char separator) {
  std::vector<std::string> fields;
  size_t separators = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, at + 1)) {
    ++separators;
  }
  fields.reserve(separators + 1);
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    fields.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  if (start < text.size()) fields.emplace_back(text.substr(start));
  return fields;
}

}  // namespace qv::takeport
