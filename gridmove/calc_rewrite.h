// The calculation-sheet rewrite behind O_JjbXg: names used in the calculation texts of an old
// table are replaced by their new names, row by row, in the current grid.
//
// A row marked "j*s" in the marker column has its expression rewritten: the text is cut at the
// operator characters "+-*/()", and each piece that is not empty, not a number and not a
// reserved word is looked up (after splitting off a suffix from its first ".") in the
// expression table. A row marked "d*e" has its references rewritten: in each segment between
// two bars, the text between the first "!" and the first "?" is looked up in the reference
// table. Every other row is left alone. All texts are CP936 bytes; every search walks them by
// characters, so that the second byte of a double-byte character is never taken for a bar, a
// mark or the start of a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gridmove/grid.h"

namespace qv::gridmove {

// A replacement table: each row holds the old name at 0 and the new name at 1; further
// strings are ignored and a row with fewer than two strings never matches. The first row
// whose old name equals the searched name (byte for byte) wins.
using ReplacementTable = std::vector<std::vector<std::string>>;

// The new name for `name`, or null when no row matches.
const std::string* FindReplacement(const ReplacementTable& table, std::string_view name);

std::string RewriteExpression(std::string_view text, const ReplacementTable& table);
std::string RewriteReferences(std::string_view text, const ReplacementTable& table);

// Rewrites the marked rows FixedRows .. RowCount - 1 of `grid` (bounds taken once at the
// start). Throws GridError when a column is outside the grid; rows already rewritten keep their
// new texts.
void JjbXg(Grid& grid, int32_t ref_col, int32_t expr_col, int32_t mark_col,
           const ReplacementTable& expr_table, const ReplacementTable& ref_table);

}  // namespace qv::gridmove
