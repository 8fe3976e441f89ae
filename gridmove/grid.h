// The grid model: a rectangle of ColCount x RowCount cells addressed by (column, row) from 0,
// fixed rows and columns included, with fixed header rows and columns, footer rows, fixed right
// columns, column widths, row heights and per-cell properties records.
//
// Storage is lean: cell texts live in one row-major vector of strings (rows grow at the end, as
// the loaders fill a table row by row) and properties records in a parallel vector of pointers
// that is only allocated when the first record is created, so cells without properties cost
// one string each.
//
// Merged blocks are kept in the properties of every cell of the block; reading or writing the
// text of any cell of a block goes to the base cell's text.
//
// Errors (a rejected setting, a cell outside the grid, a grid too large) throw GridError.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gridmove/cell_properties.h"

namespace qv::gridmove {

class GridError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Font of normal or fixed cells.
struct GridFont {
  std::string name;       // ANSI
  int32_t height = 12;    // character height in pixels
  int32_t charset = 134;  // GB2312
};

enum class FooterStyle : uint8_t { kLastRow, kCustom };

// Look settings that the loaders and savers read but never change.
struct GridLook {
  GridFont font;
  GridFont fixed_font;
  bool word_wrap = false;
  int32_t grid_line_width = 1;
  TextVAlignment cell_valign = TextVAlignment::kTop;
  bool column_stretch = false;
  FooterStyle footer_style = FooterStyle::kLastRow;
};

class Grid {
 public:
  static constexpr int32_t kDefaultColWidth = 64;
  static constexpr int32_t kDefaultRowHeight = 18;
  // Upper bound on ColCount x RowCount, so that a wild row number from the host becomes an
  // error instead of an allocation of gigabytes. A cell costs a string and a properties
  // pointer (40 bytes); with the storage never reserved beyond the cap, the largest grid
  // accepted stays well under 1 GiB even while its storage grows.
  static constexpr int64_t kMaxCells = int64_t{1} << 23;

  Grid(int32_t cols, int32_t rows);
  ~Grid();
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  int32_t ColCount() const { return cols_; }
  int32_t RowCount() const { return rows_; }
  // Below 1 counts as 1. Shrinking below the fixed count leaves one non-fixed line.
  void SetColCount(int32_t cols);
  void SetRowCount(int32_t rows);

  int32_t FixedCols() const { return fixed_cols_; }
  int32_t FixedRows() const { return fixed_rows_; }
  // Rejected (GridError) when negative or not below ColCount / RowCount.
  void SetFixedCols(int32_t n);
  void SetFixedRows(int32_t n);
  int32_t FixedFooters() const { return fixed_footers_; }
  void SetFixedFooters(int32_t n);  // rejected when negative
  int32_t FixedRightCols() const { return fixed_right_cols_; }
  void SetFixedRightCols(int32_t n);  // rejected when negative
  bool FloatingFooterVisible() const { return floating_footer_; }
  void SetFloatingFooterVisible(bool visible) { floating_footer_ = visible; }

  int32_t ColWidth(int32_t col) const;
  void SetColWidth(int32_t col, int32_t width);  // rejected for a column beyond the last
  int32_t RowHeight(int32_t row) const;
  void SetRowHeight(int32_t row, int32_t height);
  int32_t DefaultRowHeight() const { return default_row_height_; }

  GridLook& Look() { return look_; }
  const GridLook& Look() const { return look_; }

  // The current cell; the grids are never scrolled, so the first visible non-fixed column and
  // row are always FixedCols and FixedRows.
  int32_t CurrentCol() const { return current_col_; }
  int32_t CurrentRow() const { return current_row_; }
  void SetCurrentCell(int32_t col, int32_t row);
  int32_t LeftCol() const { return fixed_cols_; }
  int32_t TopRow() const { return fixed_rows_; }

  // The text shown in a cell: the base cell's text inside a merged block.
  const std::string& Cell(int32_t col, int32_t row) const;
  // Sets the text of the cell, or of its block's base cell.
  void SetCell(int32_t col, int32_t row, std::string_view text);

  // The cell's properties record, or null when it has none.
  const CellProperties* Props(int32_t col, int32_t row) const;
  CellProperties* MutableProps(int32_t col, int32_t row);
  // The record, created when the cell has none.
  CellProperties& EnsureProps(int32_t col, int32_t row);
  bool HasAnyProps() const { return !props_.empty(); }

  // Frees the cell's graphic, its cell object and its record and empties its own text.
  void ClearCell(int32_t col, int32_t row);
  // ClearCell for every cell.
  void ClearAll();

  // Merges the block with base (col, row) spanning span_x columns and span_y rows (both >= 1).
  void MergeCells(int32_t col, int32_t row, int32_t span_x, int32_t span_y);
  // Sets every cell of every block back to a base cell of its own (spans -1); records stay.
  void SplitAllCells();
  // The base cell of the block holding (col, row); the cell itself when it is not merged.
  void BaseCell(int32_t col, int32_t row, int32_t* base_col, int32_t* base_row) const;
  // True when the cell lies in a merged block that spans more than one column.
  bool InMultiColumnBlock(int32_t col, int32_t row) const;

  // Adds a check box with the given state, replacing any earlier graphic of the cell.
  void AddCheckBox(int32_t col, int32_t row, bool state);
  // Attaches the row tag to column 0 of the row, replacing an earlier one.
  void AttachFixedIndex(int32_t row, const TFixedIndexStruc& index);
  // The row tag carried by the cell, or null.
  const TFixedIndexStruc* FixedIndex(int32_t col, int32_t row) const;

 private:
  void CheckCell(int32_t col, int32_t row) const;
  size_t Slot(int32_t col, int32_t row) const {
    return static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col);
  }
  void Resize(int32_t cols, int32_t rows);

  int32_t cols_ = 0;
  int32_t rows_ = 0;
  int32_t fixed_cols_ = 0;
  int32_t fixed_rows_ = 0;
  int32_t fixed_footers_ = 0;
  int32_t fixed_right_cols_ = 0;
  bool floating_footer_ = false;
  int32_t default_row_height_ = kDefaultRowHeight;
  int32_t current_col_ = 0;
  int32_t current_row_ = 0;
  std::vector<int32_t> col_widths_;
  std::vector<int32_t> row_heights_;
  std::vector<std::string> texts_;                      // row-major
  std::vector<std::unique_ptr<CellProperties>> props_;  // empty, or parallel to texts_
  GridLook look_;
};

}  // namespace qv::gridmove
