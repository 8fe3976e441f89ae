/*
 * Copies each replacement-table row into owned strings, taking the row's length from its
 * dynamic-array header through CountOf and reading each element through ReadString.
 */
#include "boundary/gridmove_layout.h"

#include "boundary/strings.h"

namespace qv::boundary {

std::vector<std::vector<std::string>> ReadStringTable(std::span<char** const> rows) {
  std::vector<std::vector<std::string>> table;
  table.reserve(rows.size());
  for (char** row : rows) {
    auto& strings = table.emplace_back();
    const int32_t count = CountOf(row);
    strings.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) strings.push_back(ReadString(row[i]));
  }
  return table;
}

}  // namespace qv::boundary
