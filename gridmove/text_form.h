// The text form of a grid image: CP936 lines ended by CR LF. First "ColCount,RowCount", then
// "cw i,width" for every column, then row by row every cell with a non-empty save text as
// "col,row,text".
//
// A cell's save text is its text (the base cell's inside a merged block); an empty cell with a
// check box saves "Y" or "N"; a cell carrying a row tag gets the fixed-index prefix in front.
// A save text holding a CR has every CR turned into 09h and every LF into 08h, so that each
// cell stays on one line.
#pragma once

#include <string>

#include "gridmove/grid.h"

namespace qv::gridmove {

void WriteTextImage(const Grid& grid, std::string* sink);

}  // namespace qv::gridmove
