// Gridmove's exports. Each checks the converter handle, reads its arguments from the host's
// layouts, calls the converter and turns every exception into the failure result.
#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/arrays.h"
#include "boundary/callbacks.h"
#include "boundary/export.h"
#include "boundary/gridmove_layout.h"
#include "boundary/strings.h"
#include "gridmove/calc_rewrite.h"
#include "gridmove/grid_loading.h"
#include "gridmove/old_form.h"
#include "gridmove/packwell_binding.h"
#include "gridmove/save_gc.h"
#include "gridmove/temp_file.h"

using qv::gridmove::TOldFrm;

namespace {

// These are the result codes of the exports. O_EndZxgc and O_SaveGc instead pass on whatever the
// converter returns when nothing throws.
constexpr int32_t kOk = 0;
constexpr int32_t kFailed = 1;

// The converter behind a handle: its address, accepted when positive as a signed number.
TOldFrm* Converter(intptr_t handle) {
  // A handle is the address O_InitConvert returned. Zero and negative values, including the 0 that
  // O_InitConvert gives on failure, map to null, so the export then fails or does nothing.
  return handle > 0 ? reinterpret_cast<TOldFrm*>(handle) : nullptr;
}

// Runs `work` on the converter's current grid; 0, or 1 for a bad handle or any error.
template <typename Work>
int32_t OnCurrentGrid(intptr_t handle, Work work) {
  TOldFrm* form = Converter(handle);
  if (form == nullptr) return kFailed;
  // Exceptions thrown by the grid operation, including those raised while reading host arrays
  // inside the lambda, become kFailed instead of crossing the export boundary.
  try {
    work(form->CurrentGrid());
    return kOk;
  } catch (...) {
    return kFailed;
  }
}

// The PChar texts of an open array, viewed in place for the length of the call.
std::vector<std::string_view> RowValues(const char* const* values, int32_t high) {
  // Null elements become empty views. The other views point into the host's strings and stay valid
  // only while the export runs, so anything kept past the call has to be copied.
  std::vector<std::string_view> views;
  for (const char* value : qv::boundary::ReadOpenArray(values, high)) {
    views.emplace_back(value == nullptr ? "" : value);
  }
  return views;
}

std::string String(const char* text) { return qv::boundary::ReadString(text); }

// The project description copied out of the host's objects; null objects and lists are empty.
qv::gridmove::ProjectTree ReadProjectTree(const qv::boundary::HostProjectTree* host) {
  qv::gridmove::ProjectTree tree;
  // A null tree gives an empty ProjectTree rather than a failure.
  if (host == nullptr) return tree;
  tree.HeadValue = host->head_value;
  for (void* item : qv::boundary::ListItems(host->folders)) {
    const auto* f = static_cast<const qv::boundary::HostFolderEntry*>(item);
    // A null folder or file entry throws, and O_SaveGc turns that into kFailed before anything is
    // saved, so a partly copied tree is never used.
    if (f == nullptr) throw std::invalid_argument("a folder entry is null");
    auto& folder = tree.Folders.emplace_back();
    folder.FolderName = String(f->folder_name);
    folder.Text1 = String(f->text1);
    folder.Value64 = f->value64;
    folder.Number1 = f->number1;
    folder.Text2 = String(f->text2);
    folder.Number2 = f->number2;
    for (void* file_item : qv::boundary::ListItems(f->files)) {
      const auto* e = static_cast<const qv::boundary::HostFileEntry*>(file_item);
      if (e == nullptr) throw std::invalid_argument("a file entry is null");
      auto& file = folder.Files.emplace_back();
      file.FileName = String(e->file_name);
      file.RefName = String(e->ref_name);
      file.Caption = String(e->caption);
      // Copies all kFileAttrs attribute strings by index, so the host entry must hold that many.
      for (size_t i = 0; i < qv::gridmove::kFileAttrs; ++i) file.Attrs[i] = String(e->attrs[i]);
      file.Flag = e->flag;
      file.Number = e->number;
    }
  }
  return tree;
}

}  // namespace

QV_EXPORT intptr_t QV_STDCALL O_InitConvert(int32_t /*unused*/) {
  try {
    // The new converter's address becomes the handle. An allocation failure returns 0, which
    // Converter later rejects. The argument is ignored.
    return reinterpret_cast<intptr_t>(new TOldFrm());
  } catch (...) {
    return 0;
  }
}

QV_EXPORT void QV_STDCALL O_FreeConvert(intptr_t handle) {
  try {
    // An invalid handle deletes null, which does nothing. Any exception is swallowed because this
    // export has no result to report it in.
    delete Converter(handle);
  } catch (...) {
  }
}

QV_EXPORT int32_t QV_STDCALL O_SetGridHead(intptr_t handle, int32_t fixed_cols, int32_t fixed_rows,
                                           int32_t col_count, const int32_t* widths,
                                           int32_t widths_high) {
  return OnCurrentGrid(handle, [&](qv::gridmove::Grid& grid) {
    qv::gridmove::SetGridHead(grid, fixed_cols, fixed_rows, col_count,
                              qv::boundary::ReadOpenArray(widths, widths_high));
  });
}

QV_EXPORT int32_t QV_STDCALL O_SetGridMerge(intptr_t handle, qv::boundary::HostMergeEntry** table) {
  // Checking the handle first means a bad handle returns before the table is read or referenced.
  if (Converter(handle) == nullptr) return kFailed;
  try {
    // held keeps the host's table referenced while it is read and releases it on every exit,
    // including a throw. This leaves the host's reference count as it was before the call.
    const qv::boundary::DynArrayRef<qv::boundary::HostMergeEntry*> held(table);
    // The whole table is copied into (extra_cols, extra_rows) pairs before SetGridMerge runs, so a
    // failure while reading returns kFailed with the grid unchanged.
    qv::gridmove::MergeTable merges;
    for (const qv::boundary::HostMergeEntry* row : held.items()) {
      auto& entries = merges.emplace_back();
      for (const auto& e : qv::boundary::MergeRow(row)) {
        entries.push_back({e.extra_cols, e.extra_rows});
      }
    }
    // OnCurrentGrid checks the handle again and catches the grid's own exceptions. The outer catch
    // covers only the reading of the table.
    return OnCurrentGrid(
        handle, [&](qv::gridmove::Grid& grid) { qv::gridmove::SetGridMerge(grid, merges); });
  } catch (...) {
    return kFailed;
  }
}

QV_EXPORT int32_t QV_STDCALL O_SetGridFoot(intptr_t handle, int32_t footers) {
  return OnCurrentGrid(handle,
                       [&](qv::gridmove::Grid& grid) { qv::gridmove::SetGridFoot(grid, footers); });
}

QV_EXPORT int32_t QV_STDCALL O_ResetFixedRowHeight(intptr_t handle, int32_t total) {
  return OnCurrentGrid(
      handle, [&](qv::gridmove::Grid& grid) { qv::gridmove::ResetFixedRowHeight(grid, total); });
}

QV_EXPORT int32_t QV_STDCALL O_AutoColWidth(intptr_t handle, const int32_t* cols,
                                            int32_t cols_high) {
  return OnCurrentGrid(handle, [&](qv::gridmove::Grid& grid) {
    qv::gridmove::AutoColWidth(grid, qv::boundary::ReadOpenArray(cols, cols_high));
  });
}

QV_EXPORT int32_t QV_STDCALL O_SendRow(intptr_t handle, int32_t row, const char* const* values,
                                       int32_t values_high) {
  return OnCurrentGrid(handle, [&](qv::gridmove::Grid& grid) {
    qv::gridmove::SendRow(grid, row, RowValues(values, values_high));
  });
}

QV_EXPORT int32_t QV_STDCALL O_SendRow_Clb(intptr_t handle, int32_t row, const char* const* values,
                                           int32_t values_high, int32_t check_col) {
  return OnCurrentGrid(handle, [&](qv::gridmove::Grid& grid) {
    qv::gridmove::SendRowClb(grid, row, RowValues(values, values_high), check_col);
  });
}

QV_EXPORT int32_t QV_STDCALL O_RemoveCheck(intptr_t handle) {
  return OnCurrentGrid(handle, [](qv::gridmove::Grid& grid) { qv::gridmove::RemoveCheck(grid); });
}

QV_EXPORT int32_t QV_STDCALL O_SaveGrid(intptr_t handle, const char* name, int32_t placeholder,
                                        int32_t use_template) {
  TOldFrm* form = Converter(handle);
  if (form == nullptr) return kFailed;
  try {
    // The name is copied and both integer flags are converted with ReadFlag before SaveGrid runs.
    form->SaveGrid(qv::boundary::ReadString(name), qv::boundary::ReadFlag(placeholder),
                   qv::boundary::ReadFlag(use_template));
    return kOk;
  } catch (...) {
    return kFailed;
  }
}

QV_EXPORT int32_t QV_STDCALL O_SaveZxgc(intptr_t handle) {
  TOldFrm* form = Converter(handle);
  if (form == nullptr) return kFailed;
  try {
    form->SaveZxgc();
    return kOk;
  } catch (...) {
    return kFailed;
  }
}

QV_EXPORT int32_t QV_STDCALL O_EndZxgc(intptr_t handle, const char* folder, char** strings) {
  TOldFrm* form = Converter(handle);
  if (form == nullptr) return kFailed;
  try {
    const qv::boundary::DynArrayRef<char*> held(strings);
    // Only elements 1 to 12 carry entry strings; element 0 and anything past 12 are never read.
    const std::span<char*> items = held.items();
    // For example, with 5 items entry has 5 elements and strings 1 to 4 are read. With no items
    // EndZxgc gets an empty vector, and entry[0] is always left empty.
    std::vector<std::string> entry(std::min(items.size(), qv::gridmove::kTempFileStrings + 1));
    for (size_t i = 1; i < entry.size(); ++i) entry[i] = qv::boundary::ReadString(items[i]);
    // EndZxgc's own return value goes back to the host unchanged.
    return form->EndZxgc(qv::boundary::ReadString(folder), entry);
  } catch (...) {
    return kFailed;
  }
}

QV_EXPORT int32_t QV_STDCALL O_JjbXg(intptr_t handle, int32_t ref_col, int32_t expr_col,
                                     int32_t mark_col, char*** expr_table, char*** ref_table) {
  if (Converter(handle) == nullptr) return kFailed;
  try {
    // Both tables stay referenced until the call returns, whichever way it returns.
    const qv::boundary::DynArrayRef<char**> held_expr(expr_table);
    const qv::boundary::DynArrayRef<char**> held_ref(ref_table);
    // Both tables are read before the handle's grid is touched, so an exception while reading
    // returns kFailed with the grid unchanged.
    const auto expr = qv::boundary::ReadStringTable(held_expr.items());
    const auto ref = qv::boundary::ReadStringTable(held_ref.items());
    return OnCurrentGrid(handle, [&](qv::gridmove::Grid& grid) {
      qv::gridmove::JjbXg(grid, ref_col, expr_col, mark_col, expr, ref);
    });
  } catch (...) {
    return kFailed;
  }
}

QV_EXPORT int32_t QV_STDCALL O_SaveGc(intptr_t handle, const qv::boundary::HostProjectTree* tree,
                                      const char16_t* folder, const char16_t* file_name,
                                      qv::boundary::ProgressCallback progress) {
  if (Converter(handle) == nullptr) return kFailed;
  try {
    // packwell is built for this call from the host's progress callback and lives only until the
    // export returns.
    qv::gridmove::PackwellLibrary packwell(progress);
    // The folder and file name arrive as wide BSTR text and are converted to ANSI. The converter
    // behind the handle is only checked, not used, and SaveGc's result is returned as is.
    return qv::gridmove::SaveGc(ReadProjectTree(tree), qv::boundary::ReadBstrAsAnsi(folder),
                                qv::boundary::ReadBstrAsAnsi(file_name), packwell);
  } catch (...) {
    return kFailed;
  }
}
