// The operations that shape a grid and fill it with the host's rows. Each works on the current
// state of the grid and throws (GridError, LoadError) on a rejected step; steps already done
// stay done, as the exports report them.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "gridmove/grid.h"

namespace qv::gridmove {

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One entry of a merge table: the extra columns and extra rows of a block; -1 in either means
// no block.
struct MergeEntry {
  int32_t extra_cols;
  int32_t extra_rows;
};
// Rows of the table are grid rows, entries are grid columns.
using MergeTable = std::vector<std::vector<MergeEntry>>;

// Blank space that column fitting adds to the widest text: two pixels of inner margin on
// each side of the text plus the grid line width.
inline constexpr int32_t kAutoWidthInnerMargin = 2 + 2;
// Width of one byte of CP936 text in the grids' font (12-pixel 宋体: single-byte characters
// are 6 pixels wide, double-byte ones 12).
inline constexpr int32_t kPixelsPerByte = 6;

// Splits every block, drops footers and right columns, sets the counts (one data row), clears
// every cell and sets the widths in order; a width beyond the last column throws after the
// earlier widths are set.
void SetGridHead(Grid& grid, int32_t fixed_cols, int32_t fixed_rows, int32_t col_count,
                 std::span<const int32_t> widths);
void SetGridMerge(Grid& grid, const MergeTable& table);
void SetGridFoot(Grid& grid, int32_t footers);
// Spreads the total header height over the fixed rows; row 0 takes the remainder. Throws
// without changing anything when the grid has no fixed rows.
void ResetFixedRowHeight(Grid& grid, int32_t total);
// Fits each listed column that exists to its widest text; other entries are skipped.
void AutoColWidth(Grid& grid, std::span<const int32_t> cols);
// The extent in pixels of a cell text: 6 pixels per byte of its widest line.
int32_t TextExtent(std::string_view text);

// Loads one row from N + 4 values: N cell texts, the row height, and the three fixed-index
// numbers. Throws LoadError, without changing anything, for fewer than four values. Texts for
// columns beyond the last one are not kept.
void SendRow(Grid& grid, int32_t row, std::span<const std::string_view> values);
// As SendRow, with column check_col turned into a check box when its value reads as a Boolean.
// A negative check_col names no column. Throws LoadError, without changing anything, when
// check_col is not one of the N cell columns.
void SendRowClb(Grid& grid, int32_t row, std::span<const std::string_view> values,
                int32_t check_col);
// Removes the check boxes of the non-fixed cells; other graphics stay.
void RemoveCheck(Grid& grid);

}  // namespace qv::gridmove
