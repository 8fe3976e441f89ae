// libFuzzer target for the row loaders and both savers. The input is split at zero bytes into
// texts; the first byte picks the check-box column (or none) and the second the row. Every
// loaded grid must save in both forms, and each image must read back.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gridmove/grid_image_reader.h"
#include "gridmove/grid_loading.h"
#include "gridmove/grid_save.h"
#include "gridmove/text_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::gridmove;
  if (size < 2) return 0;
  const int32_t check_col = static_cast<int8_t>(data[0]) % 8;
  const int32_t row = data[1] % 40;
  std::vector<std::string_view> values;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  for (size_t start = 0; start <= rest.size();) {
    const size_t end = std::min(rest.find('\0', start), rest.size());
    values.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  for (std::string_view v : values) {
    (void)ReadInteger(v);
    (void)ReadBoolean(v);
  }
  Grid grid(6, 3);
  grid.SetFixedCols(1);
  grid.SetFixedRows(1);
  try {
    if (check_col < 0) {
      SendRow(grid, row, values);
    } else {
      SendRowClb(grid, row, values, check_col);
    }
    if (values.size() > 1) grid.MergeCells(1, 0, 2, 1 + row % 2);
    const int32_t cols[] = {0, 1, 2, 3, 4, 5};
    AutoColWidth(grid, cols);
  } catch (const LoadError&) {
    return 0;
  } catch (const GridError&) {
  }
  for (const char* name : {"jjbGrid", "table"}) {
    std::string directory, image;
    SaveGrid(grid, name, 0, &directory, &image, {});
    (void)DescribeGridImage(image);  // throws, and so fails the run, on an unreadable image
    (void)ParseDirectory(directory);
  }
  return 0;
}
