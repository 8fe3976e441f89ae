// A described old project, as `qvhost convert` reads it from a JSON file: the project's head
// value and folders with their fields, each folder's file entries with their strings, and each
// file entry's tables with everything the loading exports take. Texts are UTF-8 in the file
// and ANSI (CP936) here. See samples/ for a complete description.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bulk_allocation.h"
#include "tests/host_emulator/gridmove_host.h"

namespace qv::tools {

// A bad description: the line it was found on (0 when unknown) and what is wrong.
class DescriptionError : public std::runtime_error {
 public:
  DescriptionError(size_t line, const std::string& what)
      : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what) {}
};

// The texts of a description's rows: zero-terminated texts one after another in large blocks
// that stay where they are until the pool goes. The rows of all tables of a description share
// one pool, so that their texts lie densely in a few blocks.
class TextPool {
 public:
  // Appends `text` and a zero byte to the run of texts that starts at `run` and ends at the
  // pool's end (null starts a new run). A run that the block in use cannot take is moved to a
  // new block first, so that a run always lies in one piece. Returns where the run starts.
  char* Append(char* run, std::string_view text);

 private:
  std::vector<platform::LargeBlock> blocks_;
  char* free_ = nullptr;  // room left in the last block
  size_t left_ = 0;
};

// Rows as the row loaders take them: each row's values (its cells, then the height and the
// three index texts) as one run of texts in a TextPool, so that a row is handed to a loader
// as it lies, without a copy per cell. A value never holds a NUL (the reading refuses one), so
// the values of a row are found by walking its texts. Rows are added one at a time: a row's
// values go to the pool before anything else does.
class RowTexts {
 public:
  RowTexts() = default;  // no rows, and none can be added
  explicit RowTexts(std::shared_ptr<TextPool> pool) : pool_(std::move(pool)) {}

  // Starts a row; numbered tells whether the description gave its number.
  void StartRow(int32_t number, bool numbered);
  // Appends a value to the row begun last.
  void Add(std::string_view text);
  // The description gave the number of the row begun last.
  void GiveNumber(int32_t number) {
    rows_.back().number = number;
    rows_.back().numbered = true;
  }

  size_t size() const { return rows_.size(); }
  int32_t number(size_t r) const { return rows_[r].number; }
  bool numbered(size_t r) const { return rows_[r].numbered; }
  void set_number(size_t r, int32_t number) { rows_[r].number = number; }
  // Row r's values, zero-terminated, into `values` (which is emptied first).
  void Values(size_t r, std::vector<const char*>* values) const;

 private:
  struct Row {
    int32_t number;
    bool numbered;
    uint32_t count;  // values
    char* first;     // its first value; the others follow
  };
  std::vector<Row> rows_;
  std::shared_ptr<TextPool> pool_;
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
  RowTexts head_rows;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> merges;
  std::optional<int32_t> head_height;
  RowTexts rows;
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

// Reads the description in the file at `path` (ANSI), without holding its whole text unless it
// has a fault to name. Throws DescriptionError, and platform::OsError when the file cannot be
// read.
Description ReadDescription(std::string_view path);

}  // namespace qv::tools
