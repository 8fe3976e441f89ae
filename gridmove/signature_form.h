// The signature form of a grid image: "QVLTRA" "6.00" and a zero byte, the grid record, then
// column by column every cell that has text or properties: its cell record, its TGridCellPropIO
// block when it has properties and its TGridGraphicIO block when it has a graphic.
//
// Row and column numbers are 16-bit in the cell record, so the form holds at most 32768 rows
// and 32768 columns; a larger grid is refused (GridError) before anything is written, rather
// than written with wrapped row numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gridmove/grid.h"

namespace qv::gridmove {

inline constexpr int32_t kSignatureFormMaxLines = 32768;

// Called with a cell's column and row when its records could not be written; the cell is left
// out whole and the image goes on with the next cell.
using CellFailureHandler = std::function<void(int32_t col, int32_t row)>;

// Appends the image to `sink`. `window_id` is written as the grid record's ID.
void WriteSignatureImage(const Grid& grid, int32_t window_id, std::string* sink,
                         const CellFailureHandler& on_cell_failure);

}  // namespace qv::gridmove
