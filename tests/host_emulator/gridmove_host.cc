/*
 * Drives one converter handle of the Gridmove library through its exports, packing host values
 * into arena memory in the layouts the library reads: counted Strings, dynamic arrays, PChar
 * texts, BSTRs and an object tree. The constructor creates the handle and the destructor frees it.
 * Every other call passes used_, which starts equal to the handle but can be swapped to try other
 * values. Exports are looked up by name on each call, except the two row loaders, which are cached
 * after their first use. After calls that hand over dynamic arrays, the outer array's reference
 * count is checked to be back at 1.
 */
#include "tests/host_emulator/gridmove_host.h"

#include <cstddef>
#include <stdexcept>

namespace qv::host {
namespace {

struct ProjectTreeObject;

// One merge cell: extra columns first, then extra rows, as two int32 values.
struct MergeEntry {
  int32_t extra_cols;
  int32_t extra_rows;
};

using InitConvert = intptr_t(int32_t);
using FreeConvert = void(intptr_t);
using SetGridHeadFn = int32_t(intptr_t, int32_t, int32_t, int32_t, const int32_t*, int32_t);
using SetGridMergeFn = int32_t(intptr_t, MergeEntry**);
using IntFn = int32_t(intptr_t, int32_t);
using HandleFn = int32_t(intptr_t);
using IntArrayFn = int32_t(intptr_t, const int32_t*, int32_t);
using SendRowFn = int32_t(intptr_t, int32_t, const char* const*, int32_t);
using SendRowClbFn = int32_t(intptr_t, int32_t, const char* const*, int32_t, int32_t);
using SaveGridFn = int32_t(intptr_t, const char*, int32_t, int32_t);
using EndZxgcFn = int32_t(intptr_t, const char*, char**);
using JjbXgFn = int32_t(intptr_t, int32_t, int32_t, int32_t, char***, char***);
using SaveGcFn = int32_t(intptr_t, ProjectTreeObject*, const char16_t*, const char16_t*,
                         void (*)(double));

// The host's objects of the project description: a class word, then the fields in order with
// natural alignment, the 8-byte value on an 8-byte boundary.
struct FileEntryObject {
  void* class_word;
  char* file_name;
  char* ref_name;
  char* caption;
  char* attrs[9];
  uint8_t flag;
  int32_t number;
};
struct FolderEntryObject {
  void* class_word;
  char* folder_name;
  char* text1;
  // Forces the 8-byte boundary on 32-bit builds as well, which keeps value64 at 16 there, as the
  // assert below requires.
  alignas(8) int64_t value64;
  int32_t number1;
  char* text2;
  List* files;
  int32_t number2;
};
struct ProjectTreeObject {
  void* class_word;
  int32_t head_value;
  List* folders;
};
using boundary::ByWidth;
// attrs follows four pointer words (16 or 32). flag follows nine more (16+36=52, 32+72=104).
// number is then aligned to 4, giving 56 or 108.
static_assert(offsetof(FileEntryObject, attrs) == ByWidth(16, 32));
static_assert(offsetof(FileEntryObject, flag) == ByWidth(52, 104));
static_assert(offsetof(FileEntryObject, number) == ByWidth(56, 108));
static_assert(offsetof(FolderEntryObject, value64) == ByWidth(16, 24));
static_assert(offsetof(FolderEntryObject, number1) == ByWidth(24, 32));
// On 64-bit, number1 ends at 36, so text2 pads to 40. On 32-bit it ends at 28 with no padding.
static_assert(offsetof(FolderEntryObject, text2) == ByWidth(28, 40));
static_assert(offsetof(FolderEntryObject, files) == ByWidth(32, 48));
static_assert(offsetof(FolderEntryObject, number2) == ByWidth(36, 56));
static_assert(offsetof(ProjectTreeObject, folders) == ByWidth(8, 16));

// Passes an open array's high bound, the last index, rather than its size: 3 widths give 2, and an
// empty vector gives -1.
int32_t High(size_t size) { return static_cast<int32_t>(size) - 1; }

}  // namespace

GridmoveHost::GridmoveHost(const Deliverable& gridmove) : lib_(gridmove) {
  handle_ = lib_.Export<InitConvert>("O_InitConvert")(0);
  if (handle_ == 0) throw std::runtime_error("O_InitConvert returned 0");
  // Calls go to the real handle until UseHandle replaces it.
  used_ = handle_;
}

// Frees handle_, not used_, so a swapped handle never changes what is released.
GridmoveHost::~GridmoveHost() { lib_.Export<FreeConvert>("O_FreeConvert")(handle_); }

int32_t GridmoveHost::SetGridHead(int32_t fixed_cols, int32_t fixed_rows, int32_t col_count,
                                  const std::vector<int32_t>& widths) {
  return lib_.Export<SetGridHeadFn>("O_SetGridHead")(used_, fixed_cols, fixed_rows, col_count,
                                                     widths.data(), High(widths.size()));
}

int32_t GridmoveHost::SetGridMerge(
    const std::vector<std::vector<std::pair<int32_t, int32_t>>>& table) {
  // Each row becomes its own dynamic array of MergeEntry, and the outer array holds the row
  // pointers.
  std::vector<MergeEntry*> rows;
  for (const auto& row : table) {
    std::vector<MergeEntry> entries;
    for (const auto& [cols, rws] : row) entries.push_back({cols, rws});
    rows.push_back(arena_.DynArray(entries));
  }
  MergeEntry** array = arena_.DynArray(rows);
  const int32_t result = lib_.Export<SetGridMergeFn>("O_SetGridMerge")(used_, array);
  // Only the outer array's count is checked, not the rows'; a null array counts as kept.
  merge_ref_kept_ = array == nullptr || RefCount(array) == 1;
  return result;
}

int32_t GridmoveHost::SetGridFoot(int32_t footers) {
  return lib_.Export<IntFn>("O_SetGridFoot")(used_, footers);
}

int32_t GridmoveHost::ResetFixedRowHeight(int32_t total) {
  return lib_.Export<IntFn>("O_ResetFixedRowHeight")(used_, total);
}

int32_t GridmoveHost::AutoColWidth(const std::vector<int32_t>& cols) {
  return lib_.Export<IntArrayFn>("O_AutoColWidth")(used_, cols.data(), High(cols.size()));
}

int32_t GridmoveHost::SendRow(int32_t row, const std::vector<std::string>& values) {
  std::vector<const char*> pchars;
  // PChar keeps its copy alive as long as the arena, so the pointers remain valid after the call.
  for (const std::string& v : values) pchars.push_back(arena_.PChar(v));
  return SendRowTexts(row, pchars);
}

int32_t GridmoveHost::SendRowClb(int32_t row, const std::vector<std::string>& values,
                                 int32_t check_col) {
  std::vector<const char*> pchars;
  for (const std::string& v : values) pchars.push_back(arena_.PChar(v));
  return SendRowClbTexts(row, pchars, check_col);
}

int32_t GridmoveHost::SendRowTexts(int32_t row, std::span<const char* const> values) {
  // Stored as void* and cast back to the row loader's type on every call.
  if (send_row_ == nullptr) send_row_ = reinterpret_cast<void*>(lib_.Export<SendRowFn>("O_SendRow"));
  return reinterpret_cast<SendRowFn*>(send_row_)(used_, row, values.data(), High(values.size()));
}

int32_t GridmoveHost::SendRowClbTexts(int32_t row, std::span<const char* const> values,
                                      int32_t check_col) {
  if (send_row_clb_ == nullptr) {
    send_row_clb_ = reinterpret_cast<void*>(lib_.Export<SendRowClbFn>("O_SendRow_Clb"));
  }
  return reinterpret_cast<SendRowClbFn*>(send_row_clb_)(used_, row, values.data(),
                                                        High(values.size()), check_col);
}

int32_t GridmoveHost::RemoveCheck() { return lib_.Export<HandleFn>("O_RemoveCheck")(used_); }

// An empty name is passed as a null String, because arena String returns null for empty text.
int32_t GridmoveHost::SaveGrid(const std::string& name, bool placeholder, bool use_template) {
  // Flags carry garbage above their low byte, as the host's 32-bit slots may.
  return lib_.Export<SaveGridFn>("O_SaveGrid")(
      used_, arena_.String(name), placeholder ? 0x7F01 : 0x7F00, use_template ? 0x5501 : 0x5500);
}

int32_t GridmoveHost::SaveZxgc() { return lib_.Export<HandleFn>("O_SaveZxgc")(used_); }

int32_t GridmoveHost::EndZxgc(const std::string& folder, const std::vector<std::string>& strings) {
  std::vector<char*> items;
  // Empty strings become null elements, and element 0 is passed like any other.
  for (const std::string& s : strings) items.push_back(arena_.String(s));
  return EndZxgcItems(folder, items);
}

int32_t GridmoveHost::EndZxgcItems(const std::string& folder, const std::vector<char*>& items) {
  char** array = arena_.DynArray(items);
  const int32_t result = lib_.Export<EndZxgcFn>("O_EndZxgc")(used_, arena_.String(folder), array);
  // Unlike SetGridMerge and JjbXg, a count other than 1 throws instead of being recorded for a
  // later query.
  if (array != nullptr && RefCount(array) != 1) throw std::runtime_error("reference not released");
  return result;
}

int32_t GridmoveHost::JjbXg(int32_t ref_col, int32_t expr_col, int32_t mark_col,
                            const StringTable& expr, const StringTable& ref) {
  // A missing table gives a null pointer, while an empty table goes through DynArray with no rows.
  auto build = [&](const StringTable& table) -> char*** {
    if (!table) return nullptr;
    std::vector<char**> rows;
    for (const auto& row : *table) {
      std::vector<char*> strings;
      for (const std::string& s : row) strings.push_back(arena_.String(s));
      rows.push_back(arena_.DynArray(strings));
    }
    return arena_.DynArray(rows);
  };
  char*** expr_array = build(expr);
  char*** ref_array = build(ref);
  const int32_t result =
      lib_.Export<JjbXgFn>("O_JjbXg")(used_, ref_col, expr_col, mark_col, expr_array, ref_array);
  // Both arrays must be back at 1, and a table that was not given counts as kept.
  tables_ref_kept_ = (expr_array == nullptr || RefCount(expr_array) == 1) &&
                     (ref_array == nullptr || RefCount(ref_array) == 1);
  return result;
}

int32_t GridmoveHost::SaveGc() {
  // Every pointer argument is null.
  return lib_.Export<SaveGcFn>("O_SaveGc")(used_, nullptr, nullptr, nullptr, nullptr);
}

int32_t GridmoveHost::SaveGc(const ProjectSpec& project, std::u16string_view folder,
                             std::u16string_view project_file, void (*progress)(double)) {
  auto* tree = arena_.Object<ProjectTreeObject>();
  tree->head_value = project.head_value;
  std::vector<void*> folders;
  for (const FolderEntrySpec& f : project.folders) {
    auto* folder_object = arena_.Object<FolderEntryObject>();
    folder_object->folder_name = arena_.String(f.folder_name);
    folder_object->text1 = arena_.String(f.text1);
    folder_object->value64 = f.value64;
    folder_object->number1 = f.number1;
    folder_object->text2 = arena_.String(f.text2);
    folder_object->number2 = f.number2;
    std::vector<void*> files;
    for (const FileEntrySpec& e : f.files) {
      auto* file = arena_.Object<FileEntryObject>();
      file->file_name = arena_.String(e.file_name);
      file->ref_name = arena_.String(e.ref_name);
      file->caption = arena_.String(e.caption);
      // attrs holds 9 entries, the same count as the object's attrs array, and empty attributes
      // become null.
      for (size_t i = 0; i < e.attrs.size(); ++i) file->attrs[i] = arena_.String(e.attrs[i]);
      file->flag = e.flag;
      file->number = e.number;
      files.push_back(file);
    }
    folder_object->files = arena_.NewList(files);
    folders.push_back(folder_object);
  }
  tree->folders = arena_.NewList(folders);
  // The folder and file name go as BSTRs, whose prefix counts bytes rather than characters.
  return lib_.Export<SaveGcFn>("O_SaveGc")(used_, tree, arena_.Bstr(folder),
                                           arena_.Bstr(project_file), progress);
}

}  // namespace qv::host
