/*
 * Builds the fixed "SC15" code list once, on first use, from five runs of a two-letter prefix plus
 * four digits. The sub-kind table maps index ranges of that list to kinds and letters.
 */
#include "codelyn/debh.h"

namespace qv::codelyn {
namespace {

// Appends prefix + four-digit numbers from..to.
void AddRun(std::vector<std::u16string>* codes, std::u16string_view prefix, int from, int to) {
  for (int n = from; n <= to; ++n) {
    std::u16string code(prefix);
    // 529 gives the digits 0, 5, 2, 9, so the code is "AE0529".
    const int digits[4] = {n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10};
    for (int d : digits) code.push_back(static_cast<char16_t>(u'0' + d));
    codes->push_back(std::move(code));
  }
}

std::vector<std::u16string> BuildCodes() {
  std::vector<std::u16string> codes;
  // The runs hold 50, 38, 17, 6 and 51 codes, 162 in all. AE and AK fill 0..87, CA fills 88..104,
  // and EB and EC fill 105..161.
  AddRun(&codes, u"AE", 529, 578);
  AddRun(&codes, u"AK", 202, 239);
  AddRun(&codes, u"CA", 1623, 1639);
  AddRun(&codes, u"EB", 153, 158);
  AddRun(&codes, u"EC", 157, 207);
  return codes;
}

}  // namespace

const std::array<SubKindTable, 3>& SubKinds() {
  static const std::array<SubKindTable, 3> kTables = {{
      {u"TJ", u"A", 0, 87},
      {u"AZ", u"C", 88, 104},
      {u"YL", u"E", 105, 161},
  }};
  return kTables;
}

const std::vector<std::u16string>& Codes() {
  // The function-local static is built on the first call and shared by every later one.
  static const std::vector<std::u16string> kCodes = BuildCodes();
  return kCodes;
}

}  // namespace qv::codelyn
