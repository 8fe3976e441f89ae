/*
 * Shapes a grid and fills it from rows of text values sent by the host. SetGridHead resets the
 * grid to a header plus one data row, and SetGridMerge and SetGridFoot then add blocks and
 * footers. SendRow and SendRowClb load one row at a time and grow the row count as needed.
 * AutoColWidth and ResetFixedRowHeight adjust sizes, and RemoveCheck strips check boxes from the
 * data cells. Failures throw GridError or LoadError; the row loaders check their input first, so a
 * refused row changes nothing.
 */
#include "gridmove/grid_loading.h"

#include <algorithm>

#include "gridmove/text_values.h"

namespace qv::gridmove {

void SetGridHead(Grid& grid, int32_t fixed_cols, int32_t fixed_rows, int32_t col_count,
                 std::span<const int32_t> widths) {
  // Blocks, footers and fixed counts are cleared first so that the counts set below cannot be
  // refused for falling under a fixed count left from an earlier shape.
  grid.SplitAllCells();
  grid.SetFixedFooters(0);
  grid.SetFloatingFooterVisible(false);
  grid.SetFixedRightCols(0);
  grid.SetFixedCols(0);
  grid.SetFixedRows(0);
  // Checked before adding one, which would overflow. The row count is one more than the fixed rows
  // so that SetFixedRows accepts them: fixed_rows 2 gives 3 rows.
  if (fixed_rows == INT32_MAX) throw GridError("fixed row count out of range");
  grid.SetRowCount(fixed_rows + 1);
  grid.SetColCount(col_count);
  grid.SetFixedCols(fixed_cols);
  grid.SetFixedRows(fixed_rows);
  grid.ClearAll();
  // A width for a column beyond col_count makes SetColWidth throw after the earlier widths are
  // set; the index clamp only keeps the cast in range.
  for (size_t i = 0; i < widths.size(); ++i) {
    grid.SetColWidth(static_cast<int32_t>(std::min<size_t>(i, INT32_MAX)), widths[i]);
  }
}

void SetGridMerge(Grid& grid, const MergeTable& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    for (size_t j = 0; j < table[i].size(); ++j) {
      const MergeEntry& e = table[i][j];
      // -1 in either field marks no block and is skipped. Other negatives are refused, as is
      // INT32_MAX, which the +1 below would overflow, along with indexes past the int32 range.
      if (e.extra_cols == -1 || e.extra_rows == -1) continue;
      if (e.extra_cols < 0 || e.extra_rows < 0 || e.extra_cols == INT32_MAX ||
          e.extra_rows == INT32_MAX || i > INT32_MAX || j > INT32_MAX) {
        throw GridError("merge entry out of range");
      }
      // Entries hold extra counts but MergeCells takes full sizes: {2, 0} at row 0, column 0
      // merges three columns of one row. A block that leaves the grid throws there, after the
      // earlier entries are merged.
      grid.MergeCells(static_cast<int32_t>(j), static_cast<int32_t>(i), e.extra_cols + 1,
                      e.extra_rows + 1);
    }
  }
}

void SetGridFoot(Grid& grid, int32_t footers) {
  grid.SetFixedFooters(footers);
  grid.SetFloatingFooterVisible(true);
}

void ResetFixedRowHeight(Grid& grid, int32_t total) {
  const int32_t f = grid.FixedRows();
  // Checked before any height is set, so nothing changes when there are no fixed rows.
  if (f == 0) throw LoadError("division by zero: the grid has no header rows");
  // Example: a total of 40 over 3 rows gives h = 13 for rows 1 and 2 and 40 - 26 = 14 for row 0,
  // so the rows add up to the total.
  const int64_t h = total / f;
  grid.SetRowHeight(0, static_cast<int32_t>(total - h * (f - 1)));
  for (int32_t r = 1; r < f; ++r) grid.SetRowHeight(r, static_cast<int32_t>(h));
}

int32_t TextExtent(std::string_view text) {
  size_t widest = 0;
  while (true) {
    // Each CR or LF ends a line, so CRLF yields an empty line that cannot win. When no break is
    // left, npos is clamped to the rest of the text. Example: "ab\r\nabcd\nx" has lines of 2, 0, 4
    // and 1 bytes, giving 4 * 6 = 24.
    const size_t end = text.find_first_of("\r\n");
    widest = std::max(widest, std::min(end, text.size()));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // The byte count is capped at INT32_MAX / kPixelsPerByte before the multiply, so the product
  // stays within int32.
  return static_cast<int32_t>(std::min<size_t>(widest, INT32_MAX / kPixelsPerByte)) *
         kPixelsPerByte;
}

void AutoColWidth(Grid& grid, std::span<const int32_t> cols) {
  for (const int32_t c : cols) {
    // Column numbers outside the grid are skipped rather than refused.
    if (c < 0 || c >= grid.ColCount()) continue;
    // Fixed and normal cells use fonts of the same metrics here, so one measure serves both.
    int32_t widest = 0;
    // widest starts at 0, so a column of empty cells shrinks to the margins alone.
    for (int32_t r = 0; r < grid.RowCount(); ++r) {
      // The text of a block spanning several columns belongs to all of them, so such cells are
      // left out of the measure for any single column.
      if (grid.InMultiColumnBlock(c, r)) continue;
      widest = std::max(widest, TextExtent(grid.Cell(c, r)));
    }
    // Saturates rather than overflows for a text of hundreds of megabytes.
    const int64_t width = int64_t{widest} + kAutoWidthInnerMargin + grid.Look().grid_line_width;
    grid.SetColWidth(c, static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)));
  }
}

namespace {

// Loads everything of a row except the cell texts.
void LoadRowTail(Grid& grid, int32_t row, std::span<const std::string_view> values) {
  // Callers run CheckRow first, so n is at least 4, and the last four values are the height and
  // the three indexes.
  const size_t n = values.size();
  // An unreadable height falls back to the default height rather than failing.
  grid.SetRowHeight(row, ReadInteger(values[n - 4]).value_or(Grid::kDefaultRowHeight));
  const auto index1 = ReadInteger(values[n - 3]);
  const auto index2 = ReadInteger(values[n - 2]);
  const auto index3 = ReadInteger(values[n - 1]);
  // A tag is attached only when all three indexes read as integers; otherwise any tag the row
  // already has stays.
  if (index1 && index2 && index3) grid.AttachFixedIndex(row, {*index1, *index2, *index3, ""});
}

void CheckRow(const Grid& grid, int32_t row, std::span<const std::string_view> values) {
  // Every check here runs before any change, so a refused row leaves the grid as it was.
  if (values.size() < 4) {
    throw LoadError("a row needs at least four values (height and three indexes), got " +
                    std::to_string(values.size()));
  }
  if (row < 0) throw LoadError("negative row number " + std::to_string(row));
  // Only rows beyond the current count are limited, by how many rows the cell cap allows at the
  // current column count. The int64 keeps row + 1 from overflowing at INT32_MAX.
  if (row >= grid.RowCount() && int64_t{row} + 1 > Grid::kMaxCells / grid.ColCount()) {
    throw LoadError("row number " + std::to_string(row) + " too large");
  }
}

void GrowTo(Grid& grid, int32_t row) {
  // Only grows; a row inside the grid leaves the count alone.
  if (row >= grid.RowCount()) grid.SetRowCount(row + 1);
}

}  // namespace

void SendRow(Grid& grid, int32_t row, std::span<const std::string_view> values) {
  CheckRow(grid, row, values);
  GrowTo(grid, row);
  // Texts beyond the last column are dropped: 8 values on a 3-column grid give N = 4 and load 3
  // cells.
  const size_t cells = std::min(values.size() - 4, static_cast<size_t>(grid.ColCount()));
  for (size_t k = 0; k < cells; ++k) grid.SetCell(static_cast<int32_t>(k), row, values[k]);
  LoadRowTail(grid, row, values);
}

void SendRowClb(Grid& grid, int32_t row, std::span<const std::string_view> values,
                int32_t check_col) {
  CheckRow(grid, row, values);
  // Checked against N, not the column count, so a check_col between the two passes and its value
  // is dropped with the other extra texts.
  if (check_col >= 0 && static_cast<size_t>(check_col) >= values.size() - 4) {
    throw LoadError("check-box column " + std::to_string(check_col) + " beyond the " +
                    std::to_string(values.size() - 4) + " cell values");
  }
  GrowTo(grid, row);
  const size_t cells = std::min(values.size() - 4, static_cast<size_t>(grid.ColCount()));
  for (size_t k = 0; k < cells; ++k) {
    const auto col = static_cast<int32_t>(k);
    if (col != check_col) {
      grid.SetCell(col, row, values[k]);
      continue;
    }
    // The text is cleared whether or not a box is made, so the value never shows as cell text.
    grid.SetCell(col, row, "");
    // "1" and "False" read as Booleans and make a box; "yes" does not.
    if (const auto state = ReadBoolean(values[k])) {
      grid.AddCheckBox(col, row, *state);
    } else if (CellProperties* p = grid.MutableProps(col, row); p && p->Graphic &&
                                                                p->Graphic->IsCheckBox()) {
      // A check box from an earlier load of this row must not outlive a value that is no
      // Boolean.
      p->Graphic.reset();
    }
  }
  LoadRowTail(grid, row, values);
}

void RemoveCheck(Grid& grid) {
  // A grid with no property records can hold no check box, so the scan is skipped.
  if (!grid.HasAnyProps()) return;
  // Starts past the fixed rows and columns, so check boxes in header cells stay.
  for (int32_t r = grid.FixedRows(); r < grid.RowCount(); ++r) {
    for (int32_t c = grid.FixedCols(); c < grid.ColCount(); ++c) {
      CellProperties* p = grid.MutableProps(c, r);
      // Only the graphic goes; the rest of the property record and the cell text stay.
      if (p != nullptr && p->Graphic && p->Graphic->IsCheckBox()) p->Graphic.reset();
    }
  }
}

}  // namespace qv::gridmove
