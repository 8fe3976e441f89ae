/*
 * Implements the grid model over two row-major vectors: one of cell texts, and one of properties
 * records that exists only once the first record is made. Resize is the only code that changes the
 * shape, and the count setters clamp first and then fix up the fixed counts. Every cell accessor
 * goes through CheckCell, so an address outside the grid throws GridError. MergeCells records each
 * block in the records of its cells, and BaseCell resolves them, which Cell and SetCell use to
 * send text to the block's base slot.
 */
#include "gridmove/grid.h"

#include <algorithm>
#include <utility>

namespace qv::gridmove {

// Both counts start at 0, so the first Resize takes the restride branch and builds empty storage
// of at least 1 x 1.
Grid::Grid(int32_t cols, int32_t rows) { Resize(std::max(cols, 1), std::max(rows, 1)); }

Grid::~Grid() = default;

void Grid::Resize(int32_t cols, int32_t rows) {
  // The product is taken in 64 bits so it cannot overflow; 4096 x 2048 is exactly kMaxCells and
  // passes, while 4096 x 2049 throws before any state changes.
  if (static_cast<int64_t>(cols) * rows > kMaxCells) {
    throw GridError("grid of " + std::to_string(cols) + " x " + std::to_string(rows) +
                    " cells is too large");
  }
  if (cols != cols_) {
    // A new column count changes the stride: move every kept cell to its new slot.
    const int32_t keep_rows = std::min(rows, rows_);
    const int32_t keep_cols = std::min(cols, cols_);
    std::vector<std::string> texts(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    std::vector<std::unique_ptr<CellProperties>> props;
    // The new records vector is built only when records already exist, so a grid without
    // properties stays without them.
    if (!props_.empty()) props.resize(texts.size());
    for (int32_t r = 0; r < keep_rows; ++r) {
      for (int32_t c = 0; c < keep_cols; ++c) {
        // Slot still uses the old cols_, which is only updated below; when 3 columns grow to 5,
        // cell (2, 1) moves from slot 5 to slot 7.
        const size_t to = static_cast<size_t>(r) * cols + c;
        texts[to] = std::move(texts_[Slot(c, r)]);
        if (!props_.empty()) props[to] = std::move(props_[Slot(c, r)]);
      }
    }
    texts_ = std::move(texts);
    props_ = std::move(props);
  } else {
    // With the same stride, rows are added or removed at the end, so every kept cell keeps its
    // slot and a plain resize is enough.
    const size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    if (cells > texts_.capacity()) {
      // Grows by half as the loaders add rows one by one, but never past the cap, so that the
      // old and the new storage together stay bounded while the strings move.
      const size_t grown = std::max(cells, texts_.capacity() + texts_.capacity() / 2);
      // With capacity 100 and 101 cells needed, 150 is reserved; the cap never falls below cells,
      // because the check above bounds cells by it.
      texts_.reserve(std::min(grown, static_cast<size_t>(kMaxCells)));
    }
    texts_.resize(cells);
    if (!props_.empty()) {
      props_.reserve(texts_.capacity());
      props_.resize(cells);
    }
  }
  cols_ = cols;
  rows_ = rows;
  // New columns and rows take the default sizes, and shrinking drops the trailing entries.
  col_widths_.resize(static_cast<size_t>(cols), kDefaultColWidth);
  row_heights_.resize(static_cast<size_t>(rows), default_row_height_);
  // Resize is only reached with counts of at least 1, so the clamped current cell is always a
  // valid address.
  current_col_ = std::min(current_col_, cols_ - 1);
  current_row_ = std::min(current_row_, rows_ - 1);
}

void Grid::SetColCount(int32_t cols) {
  cols = std::max(cols, 1);
  Resize(cols, rows_);
  // Keeps at least one non-fixed column: with 3 fixed columns, SetColCount(2) leaves 1.
  if (fixed_cols_ >= cols_) fixed_cols_ = cols_ - 1;
}

void Grid::SetRowCount(int32_t rows) {
  rows = std::max(rows, 1);
  Resize(cols_, rows);
  if (fixed_rows_ >= rows_) fixed_rows_ = rows_ - 1;
}

void Grid::SetFixedCols(int32_t n) {
  if (n < 0 || n >= cols_) {
    throw GridError("fixed column count " + std::to_string(n) +
                    " must be less than the column count " + std::to_string(cols_));
  }
  fixed_cols_ = n;
}

void Grid::SetFixedRows(int32_t n) {
  if (n < 0 || n >= rows_) {
    throw GridError("fixed row count " + std::to_string(n) + " must be less than the row count " +
                    std::to_string(rows_));
  }
  fixed_rows_ = n;
}

// Footer and right fixed counts are never compared with the row or column count.
void Grid::SetFixedFooters(int32_t n) {
  if (n < 0) throw GridError("negative footer row count");
  fixed_footers_ = n;
}

void Grid::SetFixedRightCols(int32_t n) {
  if (n < 0) throw GridError("negative fixed right column count");
  fixed_right_cols_ = n;
}

int32_t Grid::ColWidth(int32_t col) const {
  if (col < 0 || col >= cols_) throw GridError("column " + std::to_string(col) + " out of range");
  return col_widths_[static_cast<size_t>(col)];
}

void Grid::SetColWidth(int32_t col, int32_t width) {
  if (col < 0 || col >= cols_) {
    throw GridError("width for column " + std::to_string(col) + " beyond the last column " +
                    std::to_string(cols_ - 1));
  }
  col_widths_[static_cast<size_t>(col)] = width;
}

int32_t Grid::RowHeight(int32_t row) const {
  if (row < 0 || row >= rows_) throw GridError("row " + std::to_string(row) + " out of range");
  return row_heights_[static_cast<size_t>(row)];
}

void Grid::SetRowHeight(int32_t row, int32_t height) {
  if (row < 0 || row >= rows_) throw GridError("row " + std::to_string(row) + " out of range");
  row_heights_[static_cast<size_t>(row)] = height;
}

void Grid::SetCurrentCell(int32_t col, int32_t row) {
  CheckCell(col, row);
  current_col_ = col;
  current_row_ = row;
}

void Grid::CheckCell(int32_t col, int32_t row) const {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) {
    throw GridError("cell (" + std::to_string(col) + ", " + std::to_string(row) +
                    ") outside the grid of " + std::to_string(cols_) + " x " +
                    std::to_string(rows_));
  }
}

// A non-base cell stores its offset from the base in its spans, so in a block based at (1, 0) cell
// (2, 1) holds 1, 1 and resolves to (1, 0). Props range-checks first, so a cell outside the grid
// throws.
void Grid::BaseCell(int32_t col, int32_t row, int32_t* base_col, int32_t* base_row) const {
  *base_col = col;
  *base_row = row;
  const CellProperties* p = Props(col, row);
  // Cells without a record, base cells and split cells (spans -1) resolve to themselves, as does a
  // cell whose offset would point before column or row 0.
  if (p == nullptr || p->IsBaseCell || p->CellSpanX < 0 || p->CellSpanY < 0) return;
  const int32_t c = col - p->CellSpanX;
  const int32_t r = row - p->CellSpanY;
  if (c >= 0 && r >= 0) {
    *base_col = c;
    *base_row = r;
  }
}

bool Grid::InMultiColumnBlock(int32_t col, int32_t row) const {
  int32_t base_col, base_row;
  BaseCell(col, row, &base_col, &base_row);
  const CellProperties* base = Props(base_col, base_row);
  // The base stores span_x - 1, so a value above 0 means two columns or more.
  return base != nullptr && base->IsBaseCell && base->CellSpanX > 0;
}

const std::string& Grid::Cell(int32_t col, int32_t row) const {
  int32_t base_col, base_row;
  BaseCell(col, row, &base_col, &base_row);
  return texts_[Slot(base_col, base_row)];
}

void Grid::SetCell(int32_t col, int32_t row, std::string_view text) {
  int32_t base_col, base_row;
  BaseCell(col, row, &base_col, &base_row);
  texts_[Slot(base_col, base_row)].assign(text);
}

const CellProperties* Grid::Props(int32_t col, int32_t row) const {
  CheckCell(col, row);
  return props_.empty() ? nullptr : props_[Slot(col, row)].get();
}

CellProperties* Grid::MutableProps(int32_t col, int32_t row) {
  CheckCell(col, row);
  return props_.empty() ? nullptr : props_[Slot(col, row)].get();
}

CellProperties& Grid::EnsureProps(int32_t col, int32_t row) {
  CheckCell(col, row);
  // The first record anywhere allocates the whole parallel vector, filled with null pointers.
  if (props_.empty()) props_.resize(texts_.size());
  auto& slot = props_[Slot(col, row)];
  if (!slot) slot = std::make_unique<CellProperties>(col, row);
  return *slot;
}

// Only the cell's own slot is touched, never the base's text, and dropping the record also drops
// the cell's part in any merged block.
void Grid::ClearCell(int32_t col, int32_t row) {
  CheckCell(col, row);
  texts_[Slot(col, row)].clear();
  if (!props_.empty()) props_[Slot(col, row)].reset();
}

void Grid::ClearAll() {
  for (std::string& text : texts_) text.clear();
  // Releasing the vector returns the grid to having no records, so HasAnyProps is false again.
  props_.clear();
  props_.shrink_to_fit();
}

void Grid::MergeCells(int32_t col, int32_t row, int32_t span_x, int32_t span_y) {
  if (span_x < 1 || span_y < 1) throw GridError("merged block without cells");
  CheckCell(col, row);
  // Only the two corners are checked; the far corner is clamped to INT32_MAX so that a huge span
  // makes CheckCell throw instead of wrapping around.
  CheckCell(static_cast<int32_t>(std::min<int64_t>(int64_t{col} + span_x - 1, INT32_MAX)),
            static_cast<int32_t>(std::min<int64_t>(int64_t{row} + span_y - 1, INT32_MAX)));
  for (int32_t r = 0; r < span_y; ++r) {
    for (int32_t c = 0; c < span_x; ++c) {
      // Overwrites any block the cells were in before. MergeCells(1, 0, 2, 2) gives the base (1,
      // 0) spans 1, 1, and gives cells (2, 0), (1, 1) and (2, 1) the offsets (1, 0), (0, 1) and
      // (1, 1).
      CellProperties& p = EnsureProps(col + c, row + r);
      const bool base = c == 0 && r == 0;
      p.IsBaseCell = base;
      p.CellSpanX = base ? span_x - 1 : c;
      p.CellSpanY = base ? span_y - 1 : r;
    }
  }
}

// Texts left in former non-base slots show again, since each cell now resolves to itself.
void Grid::SplitAllCells() {
  for (auto& p : props_) {
    if (!p) continue;
    p->IsBaseCell = true;
    p->CellSpanX = -1;
    p->CellSpanY = -1;
  }
}

void Grid::AddCheckBox(int32_t col, int32_t row, bool state) {
  auto graphic = std::make_unique<CellGraphic>();
  graphic->CellType = GraphicType::kCheckBox;
  graphic->CellBoolean = state;
  graphic->CellHAlign = GraphicHAlign::kBeforeText;
  // The box follows the grid's vertical text alignment and sits before the text.
  switch (look_.cell_valign) {
    case TextVAlignment::kTop:
      graphic->CellVAlign = GraphicVAlign::kTop;
      break;
    case TextVAlignment::kCenter:
      graphic->CellVAlign = GraphicVAlign::kCenter;
      break;
    case TextVAlignment::kBottom:
      graphic->CellVAlign = GraphicVAlign::kBottom;
      break;
  }
  graphic->CellTransparent = true;
  EnsureProps(col, row).Graphic = std::move(graphic);
}

void Grid::AttachFixedIndex(int32_t row, const TFixedIndexStruc& index) {
  // FixedIndex reads any cell, but this always stores a copy of the index on column 0.
  EnsureProps(0, row).CellObject = std::make_unique<TFixedIndexStruc>(index);
}

const TFixedIndexStruc* Grid::FixedIndex(int32_t col, int32_t row) const {
  const CellProperties* p = Props(col, row);
  return p == nullptr ? nullptr : p->CellObject.get();
}

}  // namespace qv::gridmove
