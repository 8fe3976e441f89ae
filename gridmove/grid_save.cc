/*
 * Appends one grid's image to the grid data and an entry for it (name, offset, length and view
 * position) to the directory. SaveGrid picks the signature or text form by name and takes a failed
 * image back out, so entries only point at complete images.
 */
#include "gridmove/grid_save.h"

#include "gridmove/coding.h"
#include "gridmove/save_text.h"
#include "gridmove/text_form.h"

namespace qv::gridmove {

void AppendDirectoryEntry(std::string* directory, const DirectoryEntry& entry) {
  directory->append(entry.name);
  // The zero byte ends the name; the fixed-width fields follow right after it.
  directory->push_back('\0');
  PutFixed64(directory, static_cast<uint64_t>(entry.offset));
  PutFixed64(directory, static_cast<uint64_t>(entry.length));
  PutFixed32(directory, static_cast<uint32_t>(entry.left_col));
  PutFixed32(directory, static_cast<uint32_t>(entry.current_col));
  PutFixed32(directory, static_cast<uint32_t>(entry.current_row));
  PutFixed32(directory, static_cast<uint32_t>(entry.top_row));
}

void SavePlaceholder(std::string* directory, const std::string& grid_data) {
  DirectoryEntry entry;
  entry.name = "nil";
  // The offset is the current end of the data; length and view fields keep their zero defaults.
  entry.offset = static_cast<int64_t>(grid_data.size());
  AppendDirectoryEntry(directory, entry);
}

void SaveGrid(Grid& grid, std::string_view name, int32_t window_id, std::string* directory,
              std::string* grid_data, const CellFailureHandler& on_cell_failure) {
  const size_t start = grid_data->size();
  // Done before writing, so the view fields record the first non-fixed cell as current.
  grid.SetCurrentCell(grid.FixedCols(), grid.FixedRows());
  try {
    if (IsSignatureFormName(name)) {
      WriteSignatureImage(grid, window_id, grid_data, on_cell_failure);
    } else {
      WriteTextImage(grid, grid_data);
    }
  } catch (...) {
    // Cutting back to the size seen at the start removes a partial image and keeps the earlier
    // ones.
    grid_data->resize(start);
    throw;
  }
  DirectoryEntry entry;
  entry.name.assign(name);
  entry.offset = static_cast<int64_t>(start);
  // Example: 23 bytes appended after a 5-byte prefix give offset 5 and length 23.
  entry.length = static_cast<int64_t>(grid_data->size() - start);
  entry.left_col = grid.LeftCol();
  entry.current_col = grid.CurrentCol();
  entry.current_row = grid.CurrentRow();
  entry.top_row = grid.TopRow();
  AppendDirectoryEntry(directory, entry);
}

}  // namespace qv::gridmove
