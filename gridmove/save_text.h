// What both grid save forms share: which names select the signature form, and the fixed-index
// prefix that a cell carrying a row tag gets in front of its saved text.
#pragma once

#include <string>
#include <string_view>

#include "gridmove/cell_properties.h"

namespace qv::gridmove {

// True for the nine grid names saved in the signature form, compared without regard to case.
bool IsSignatureFormName(std::string_view name);

// Appends 05h "QvSj" 05h Index1 05h Index2 05h Index3 05h IndexText 05h, numbers in decimal,
// to `out`.
void AppendFixedIndexPrefix(const TFixedIndexStruc& index, std::string* out);

}  // namespace qv::gridmove
