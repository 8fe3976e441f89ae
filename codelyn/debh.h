// The fixed quota code tables of the "SC15" standard: three sub-kinds, each with its letter and
// its codes in order, 162 codes in all.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv::codelyn {

struct SubKindTable {
  std::u16string_view kind;    // "TJ", "AZ", "YL"
  std::u16string_view letter;  // "A", "C", "E"
  int first;                   // index of its first code in the whole code list
  int last;                    // index of its last code
};

// The three sub-kinds in list order.
const std::array<SubKindTable, 3>& SubKinds();
// All 162 codes in list order; a sub-kind's codes are codes[first .. last].
const std::vector<std::u16string>& Codes();

}  // namespace qv::codelyn
