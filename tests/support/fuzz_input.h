// Helpers of the fuzz targets: the input cut into parts, and one scratch folder for the whole
// run that goes (with everything in it) when the run ends normally.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace qv::testing {

// The input split at zero bytes: N zero bytes give N + 1 parts.
inline std::vector<std::string> SplitAtZero(const uint8_t* data, size_t size) {
  std::vector<std::string> parts;
  const std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= rest.size();) {
    const size_t end = std::min(rest.find('\0', start), rest.size());
    parts.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The part at `index`, or `fallback` when the input has fewer parts.
inline std::string PartOr(const std::vector<std::string>& parts, size_t index,
                          std::string_view fallback) {
  return index < parts.size() ? parts[index] : std::string(fallback);
}

// The run's scratch folder, made on first use and deleted at exit.
inline const ScratchFolder& RunScratch() {
  static const ScratchFolder folder;
  return folder;
}

}  // namespace qv::testing
