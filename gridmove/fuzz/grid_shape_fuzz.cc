// libFuzzer target for the converter's loading inputs as the host passes them: the head
// (counts and widths), the merge table (rows of merge entries in the host's dynamic arrays),
// footers, header heights, column fitting, rows with and without a check-box column, and the
// saving of grids, called through the exports in any order and with any values. After every
// merge call the table's reference count must be back where the host left it; at the end the
// current grid must save in both forms and each image must read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/gridmove_layout.h"
#include "gridmove/grid_image_reader.h"
#include "gridmove/grid_save.h"
#include "gridmove/old_form.h"
#include "tests/host_emulator/host_emulator.h"

extern "C" {
intptr_t O_InitConvert(int32_t);
void O_FreeConvert(intptr_t);
int32_t O_SetGridHead(intptr_t, int32_t, int32_t, int32_t, const int32_t*, int32_t);
int32_t O_SetGridMerge(intptr_t, qv::boundary::HostMergeEntry**);
int32_t O_SetGridFoot(intptr_t, int32_t);
int32_t O_ResetFixedRowHeight(intptr_t, int32_t);
int32_t O_AutoColWidth(intptr_t, const int32_t*, int32_t);
int32_t O_SendRow(intptr_t, int32_t, const char* const*, int32_t);
int32_t O_SendRow_Clb(intptr_t, int32_t, const char* const*, int32_t, int32_t);
int32_t O_RemoveCheck(intptr_t);
int32_t O_SaveGrid(intptr_t, const char*, int32_t, int32_t);
}

namespace {

using qv::boundary::HostMergeEntry;

void Check(bool ok) {
  if (!ok) abort();
}

// Mostly small numbers, where the grid's shapes are; now and then one at the edges of the
// 32-bit range or large enough to reach the grid's size limit.
int32_t Number(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange<int>(0, 15) != 0) return in.ConsumeIntegralInRange(-3, 40);
  static constexpr int32_t kEdges[] = {INT32_MIN, INT32_MIN + 1, -1, 5000, INT32_MAX - 1,
                                       INT32_MAX};
  return in.PickValueInArray(kEdges);
}

std::vector<int32_t> Numbers(FuzzedDataProvider& in) {
  std::vector<int32_t> out(in.ConsumeIntegralInRange<size_t>(0, 12));
  for (int32_t& n : out) n = Number(in);
  return out;
}

int32_t High(size_t size) { return static_cast<int32_t>(size) - 1; }

// The values of a row in the host's PChar open array.
struct RowValues {
  std::vector<std::string> texts;
  std::vector<const char*> pchars;
};
RowValues Row(FuzzedDataProvider& in) {
  RowValues row;
  row.texts.resize(in.ConsumeIntegralInRange<size_t>(0, 14));
  for (std::string& t : row.texts) t = in.ConsumeRandomLengthString(24);
  for (const std::string& t : row.texts) row.pchars.push_back(t.c_str());
  return row;
}

int32_t SetMerge(FuzzedDataProvider& in, intptr_t handle, qv::host::Arena& arena) {
  std::vector<HostMergeEntry*> rows(in.ConsumeIntegralInRange<size_t>(0, 10));
  for (HostMergeEntry*& row : rows) {
    std::vector<HostMergeEntry> entries(in.ConsumeIntegralInRange<size_t>(0, 10));
    for (HostMergeEntry& e : entries) e = {Number(in), Number(in)};
    row = arena.DynArray(entries);  // an empty row is null, as the host passes it
  }
  HostMergeEntry** table = arena.DynArray(rows);
  const int32_t result = O_SetGridMerge(handle, table);
  Check(table == nullptr || qv::host::RefCount(table) == 1);
  for (HostMergeEntry* row : rows) Check(row == nullptr || qv::host::RefCount(row) == 1);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const intptr_t handle = O_InitConvert(0);
  Check(handle != 0);
  qv::host::Arena arena;
  for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
    int32_t result = 0;
    switch (in.ConsumeIntegralInRange(0, 8)) {
      case 0: {
        const int32_t fixed_cols = Number(in), fixed_rows = Number(in), cols = Number(in);
        const std::vector<int32_t> widths = Numbers(in);
        result = O_SetGridHead(handle, fixed_cols, fixed_rows, cols, widths.data(),
                               High(widths.size()));
        break;
      }
      case 1:
        result = SetMerge(in, handle, arena);
        break;
      case 2:
        result = O_SetGridFoot(handle, Number(in));
        break;
      case 3:
        result = O_ResetFixedRowHeight(handle, in.ConsumeIntegral<int32_t>());
        break;
      case 4: {
        const std::vector<int32_t> cols = Numbers(in);
        result = O_AutoColWidth(handle, cols.data(), High(cols.size()));
        break;
      }
      case 5: {
        const int32_t row = Number(in);
        const RowValues values = Row(in);
        result = O_SendRow(handle, row, values.pchars.data(), High(values.pchars.size()));
        break;
      }
      case 6: {
        const int32_t row = Number(in), check_col = Number(in);
        const RowValues values = Row(in);
        result = O_SendRow_Clb(handle, row, values.pchars.data(), High(values.pchars.size()),
                               check_col);
        break;
      }
      case 7:
        result = O_RemoveCheck(handle);
        break;
      case 8: {
        const std::string name = in.ConsumeBool() ? "jjbGrid" : in.ConsumeRandomLengthString(12);
        result = O_SaveGrid(handle, arena.String(name), in.ConsumeIntegral<int32_t>(),
                            in.ConsumeIntegral<int32_t>());
        break;
      }
    }
    Check(result == 0 || result == 1);
  }
  // Whatever the calls left behind is a grid that saves and reads back.
  qv::gridmove::Grid& grid = reinterpret_cast<qv::gridmove::TOldFrm*>(handle)->CurrentGrid();
  for (const char* name : {"jjbGrid", "table"}) {
    std::string directory, image;
    qv::gridmove::SaveGrid(grid, name, 0, &directory, &image, {});
    (void)qv::gridmove::DescribeGridImage(image);  // throws, and so fails the run, if unreadable
    (void)qv::gridmove::ParseDirectory(directory);
  }
  O_FreeConvert(handle);
  return 0;
}
