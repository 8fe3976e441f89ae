// A described old project, as `qvhost convert` reads it from a JSON file: the project's head
// value and folders with their fields, each folder's file entries with their strings, and each
// file entry's tables with everything the loading exports take. Texts are UTF-8 in the file
// and ANSI (CP936) here. See samples/ for a complete description.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/host_emulator/gridmove_host.h"

namespace qv::tools {

// A bad description: the line it was found on (0 when unknown) and what is wrong.
class DescriptionError : public std::runtime_error {
 public:
  DescriptionError(size_t line, const std::string& what)
      : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what) {}
};

// One row as the row loaders take it: the cell texts, then height and the three index texts.
struct RowSpec {
  int32_t row = 0;
  std::vector<std::string> values;
};

struct CalcSpec {
  int32_t ref_col = 0, expr_col = 0, mark_col = 0;
  host::GridmoveHost::StringTable expr_table, ref_table;
};

struct TableSpec {
  std::string name;  // the grid name O_SaveGrid gets
  bool placeholder = false;
  bool use_template = false;
  int32_t fixed_cols = 0, fixed_rows = 0, cols = 0;
  std::vector<int32_t> widths;
  std::vector<RowSpec> head_rows;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> merges;
  std::optional<int32_t> head_height;
  std::vector<RowSpec> rows;
  std::optional<int32_t> check_col;  // data rows go through O_SendRow_Clb
  std::optional<int32_t> footers;
  std::vector<int32_t> auto_width;
  bool remove_check = false;
  std::optional<CalcSpec> calc;
};

struct Description {
  host::ProjectSpec project;
  // tables[folder][file]: the tables of each file entry, in saving order.
  std::vector<std::vector<std::vector<TableSpec>>> tables;
};

// Reads a description from JSON text. Throws DescriptionError.
Description ParseDescription(const std::string& json_text);

}  // namespace qv::tools
