// The host's side of Gridmove: one converter, driven through the library's exports with the
// host's layouts (PChar open arrays, open arrays of integers, the TMArray merge table, Strings
// and dynamic arrays of Strings), the way the estimating program converts a table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/host_emulator/host_emulator.h"

namespace qv::host {

// The project description that O_SaveGc takes, in plain values; SaveGc builds the host's
// ProjectTree, FolderEntry and FileEntry objects from it.
struct FileEntrySpec {
  std::string file_name, ref_name, caption;  // ANSI
  std::array<std::string, 9> attrs;
  uint8_t flag = 0;
  int32_t number = 0;
};
struct FolderEntrySpec {
  std::string folder_name, text1;
  int64_t value64 = 0;
  int32_t number1 = 0;
  std::string text2;
  std::vector<FileEntrySpec> files;
  int32_t number2 = 0;
};
struct ProjectSpec {
  int32_t head_value = 0;
  std::vector<FolderEntrySpec> folders;
};

class GridmoveHost {
 public:
  // Creates a converter with O_InitConvert; throws when it returns 0.
  explicit GridmoveHost(const Deliverable& gridmove);
  // Frees the converter with O_FreeConvert.
  ~GridmoveHost();
  GridmoveHost(const GridmoveHost&) = delete;
  GridmoveHost& operator=(const GridmoveHost&) = delete;

  intptr_t handle() const { return handle_; }
  // Uses another handle value for the following calls (to try bad handles).
  void UseHandle(intptr_t handle) { used_ = handle; }

  int32_t SetGridHead(int32_t fixed_cols, int32_t fixed_rows, int32_t col_count,
                      const std::vector<int32_t>& widths);
  // Each entry: extra columns, extra rows. The merge table's reference count is checked to be
  // back at 1 after the call; MergeTableRefCountKept() tells whether it was.
  int32_t SetGridMerge(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& table);
  bool MergeTableRefCountKept() const { return merge_ref_kept_; }
  int32_t SetGridFoot(int32_t footers);
  int32_t ResetFixedRowHeight(int32_t total);
  int32_t AutoColWidth(const std::vector<int32_t>& cols);
  int32_t SendRow(int32_t row, const std::vector<std::string>& values);
  int32_t SendRowClb(int32_t row, const std::vector<std::string>& values, int32_t check_col);
  // The same with zero-terminated texts that the caller keeps through the call, passed as they
  // lie, as the host passes its own texts: for many rows, without a copy per cell.
  int32_t SendRowTexts(int32_t row, std::span<const char* const> values);
  int32_t SendRowClbTexts(int32_t row, std::span<const char* const> values, int32_t check_col);
  int32_t RemoveCheck();
  int32_t SaveGrid(const std::string& name, bool placeholder, bool use_template);
  int32_t SaveZxgc();
  // strings: the whole entry array, element 0 included.
  int32_t EndZxgc(const std::string& folder, const std::vector<std::string>& strings);
  // The same with the array's elements given as raw pointer values (to try what is not read).
  int32_t EndZxgcItems(const std::string& folder, const std::vector<char*>& items);
  // A host String made in this host's memory.
  char* String(const std::string& text) { return arena_.String(text); }
  // Replacement tables as TDArray (rows of Strings); nothing passes a null array. After the
  // call, TablesRefCountKept() tells whether both arrays' reference counts were back at 1.
  using StringTable = std::optional<std::vector<std::vector<std::string>>>;
  int32_t JjbXg(int32_t ref_col, int32_t expr_col, int32_t mark_col, const StringTable& expr,
                const StringTable& ref);
  bool TablesRefCountKept() const { return tables_ref_kept_; }
  // Null arguments, to try bad handles.
  int32_t SaveGc();
  // The project folder and file name as BSTRs; progress may be null.
  int32_t SaveGc(const ProjectSpec& project, std::u16string_view folder,
                 std::u16string_view project_file, void (*progress)(double));

 private:
  const Deliverable& lib_;
  Arena arena_;
  intptr_t handle_ = 0;
  intptr_t used_ = 0;
  // The row loaders, looked up on first use: they are called once per row.
  void* send_row_ = nullptr;
  void* send_row_clb_ = nullptr;
  bool merge_ref_kept_ = true;
  bool tables_ref_kept_ = true;
};

}  // namespace qv::host
