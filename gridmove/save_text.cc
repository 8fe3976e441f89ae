/*
 * Decides, by a case-insensitive match against a fixed table of names, whether a grid is saved in
 * the signature form. Also builds the marked fixed-index prefix that both save forms put in front
 * of a tagged cell's text.
 */
#include "gridmove/save_text.h"

#include <charconv>

#include "gridmove/ascii.h"

namespace qv::gridmove {
namespace {

constexpr std::string_view kSignatureFormNames[] = {
    "jjbGrid",  "clbGrid",  "grid_bzqd", "grid_bzqd0",  "fybgrid",
    "fybgrid1", "fybgrid2", "gridsc",    "grid_fyjsmb",
};

}  // namespace

bool IsSignatureFormName(std::string_view name) {
  for (std::string_view candidate : kSignatureFormNames) {
    if (EqualsIgnoringAsciiCase(name, candidate)) return true;
  }
  return false;
}

void AppendFixedIndexPrefix(const TFixedIndexStruc& index, std::string* out) {
  constexpr char kMark = '\x05';
  const auto number = [out](int32_t value) {
    char digits[12];
    // An int32_t needs at most 11 characters, as in -2147483648, so 12 bytes always hold it; the
    // returned ptr marks where the digits end.
    out->append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  *out += kMark;
  *out += "QvSj";
  *out += kMark;
  number(index.Index1);
  *out += kMark;
  number(index.Index2);
  *out += kMark;
  number(index.Index3);
  *out += kMark;
  *out += index.IndexText;
  *out += kMark;
}

}  // namespace qv::gridmove
