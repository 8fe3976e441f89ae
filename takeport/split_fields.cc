/*
 * Splits a text at each separator into fields, either as views into the text or as owned strings
 * copied from those views.
 */
#include "takeport/split_fields.h"

namespace qv::takeport {

std::vector<std::string> SplitFields(std::string_view text, char separator) {
  std::vector<std::string_view> views;
  SplitFields(text, separator, &views);
  return std::vector<std::string>(views.begin(), views.end());
}

void SplitFields(std::string_view text, char separator, std::vector<std::string_view>* fields) {
  fields->clear();
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    fields->push_back(text.substr(start, at - start));
    start = at + 1;
  }
  // A trailing separator adds no empty last field, and empty text yields none: "a%b%" gives
  // "a","b", while "a%%b" gives "a","","b".
  if (start < text.size()) fields->push_back(text.substr(start));
}

}  // namespace qv::takeport
