// Saving a grid into the converter's streams: its image goes to the grid-data stream, in the
// signature form for the nine signature names and in the text form for every other name, and a
// directory entry for it to the directory stream.
//
// Directory entry: the name and a zero byte, the image's offset and length (8 bytes each),
// then the left column, current column, current row and top row (4 bytes each); integers
// little-endian. A placeholder entry is "nil" with length 0 and zeros in the last four fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gridmove/grid.h"
#include "gridmove/signature_form.h"

namespace qv::gridmove {

struct DirectoryEntry {
  std::string name;
  int64_t offset = 0;
  int64_t length = 0;
  int32_t left_col = 0;
  int32_t current_col = 0;
  int32_t current_row = 0;
  int32_t top_row = 0;
};

void AppendDirectoryEntry(std::string* directory, const DirectoryEntry& entry);

// Appends a placeholder entry for the current end of the grid data.
void SavePlaceholder(std::string* directory, const std::string& grid_data);

// Makes the first non-fixed cell current, appends the image and then its entry. On an error
// outside the per-cell loop the image's bytes are taken back out of the grid data, no entry is
// written and the error is thrown on.
void SaveGrid(Grid& grid, std::string_view name, int32_t window_id, std::string* directory,
              std::string* grid_data, const CellFailureHandler& on_cell_failure);

}  // namespace qv::gridmove
