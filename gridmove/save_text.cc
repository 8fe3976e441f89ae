#include "gridmove/save_text.h"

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

std::string FixedIndexPrefix(const TFixedIndexStruc& index) {
  constexpr char kMark = '\x05';
  std::string prefix;
  prefix.reserve(24 + index.IndexText.size());
  prefix += kMark;
  prefix += "QvSj";
  prefix += kMark;
  prefix += std::to_string(index.Index1);
  prefix += kMark;
  prefix += std::to_string(index.Index2);
  prefix += kMark;
  prefix += std::to_string(index.Index3);
  prefix += kMark;
  prefix += index.IndexText;
  prefix += kMark;
  return prefix;
}

}  // namespace qv::gridmove
