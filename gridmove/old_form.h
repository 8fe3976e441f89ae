// The converter TOldFrm: a hidden form (caption "旧程序窗体") that owns the working grid Grid1,
// the fixed template grid gridjgb and three growable byte streams (output, directory, grid
// data). Its address is the converter handle the host passes to every export.
//
// Grid1 is the current grid of every loading operation; gridjgb is only ever saved. The
// streams collect the grids saved with SaveGrid until EndZxgc writes them as one temporary
// file; SaveZxgc empties them for the next file. EndZxgc assembles the file's head (its
// strings and the directory) in the output stream and writes the grid data after it straight
// from the grid-data stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gridmove/grid.h"

namespace qv::gridmove {

// EndZxgc's results, as the export returns them.
enum EndZxgcResult : int32_t { kEndZxgcWritten = 0, kEndZxgcFolderMissing = 2 };

class TOldFrm {
 public:
  TOldFrm();
  ~TOldFrm();
  TOldFrm(const TOldFrm&) = delete;
  TOldFrm& operator=(const TOldFrm&) = delete;

  Grid& Grid1() { return grid1_; }
  Grid& gridjgb() { return gridjgb_; }
  // The grid every loading operation works on; always Grid1.
  Grid& CurrentGrid() { return *current_grid_; }
  std::string_view Caption() const;

  const std::string& OutputStream() const { return *output_; }
  const std::string& DirectoryStream() const { return *directory_; }
  const std::string& GridDataStream() const { return *grid_data_; }

  // Appends the image of gridjgb (use_template) or Grid1 and its directory entry, or only a
  // placeholder entry. A cell whose records cannot be written is reported to the user by its
  // column and row and left out. Throws on any other error.
  void SaveGrid(std::string_view name, bool placeholder, bool use_template);
  // Empties the output, directory and grid-data streams.
  void SaveZxgc();
  // Builds the temporary file from `strings` (index 1 FileName, 2 RefName, 3 Caption, 4-12 the
  // nine Attrs; index 0 unused; at least 13) and writes it as folder + FileName, creating the
  // folder with its parents. Returns kEndZxgcFolderMissing, with all streams emptied, when the
  // folder cannot be created. Throws on bad arguments or when the file cannot be written.
  int32_t EndZxgc(std::string_view folder, std::span<const std::string> strings);

 private:
  void FormCreate();
  void FormDestroy();

  Grid grid1_;
  Grid gridjgb_;
  Grid* current_grid_ = nullptr;
  std::unique_ptr<std::string> output_;
  std::unique_ptr<std::string> directory_;
  std::unique_ptr<std::string> grid_data_;
};

}  // namespace qv::gridmove
