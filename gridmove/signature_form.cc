/*
 * Writes a grid as its signature-form image: a header, then a grid record with the grid's size and
 * its comma-joined column widths and row heights. After that it goes column by column through
 * every cell that has text or properties. WriteCell puts each such cell's records through a
 * FilerWriter into the same sink. When a cell's writing throws anything but bad_alloc, the sink is
 * cut back to its size before that cell and the failure handler is told the column and row.
 */
#include "gridmove/signature_form.h"

#include <new>

#include "gridmove/cell_blocks.h"
#include "gridmove/filer_writer.h"
#include "gridmove/save_text.h"

namespace qv::gridmove {
namespace {

// Calls value for 0 to count-1 and joins the decimal results with commas, with no trailing comma.
// For example, widths 64 and 20 give "64,20", and a count of 0 gives an empty string.
std::string JoinNumbers(int32_t count, const std::function<int32_t(int32_t)>& value) {
  std::string joined;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) joined += ',';
    joined += std::to_string(value(i));
  }
  return joined;
}

// `composed` is room for a text with its row tag, kept from cell to cell.
void WriteCell(int32_t col, int32_t row, const CellProperties* props, const std::string& text,
               std::string* composed, std::string* out) {
  FilerWriter w(out);
  w.WriteInteger(row);
  w.WriteInteger(col);
  // A row tag makes the saved text the fixed-index prefix followed by the text. composed is
  // cleared right after use, so the next tagged cell builds its prefix from empty.
  if (props != nullptr && props->CellObject) {
    AppendFixedIndexPrefix(*props->CellObject, composed);
    composed->append(text);
    w.WriteString(*composed);
    composed->clear();
  } else {
    w.WriteString(text);
  }
  // The Boolean tells a reader whether property blocks follow; a cell without properties ends with
  // it.
  w.WriteBoolean(props != nullptr);
  if (props == nullptr) return;
  WriteCellPropBlock(w, *props);
  if (props->Graphic) WriteGraphicBlock(w, *props->Graphic);
}

}  // namespace

void WriteSignatureImage(const Grid& grid, int32_t window_id, std::string* sink,
                         const CellFailureHandler& on_cell_failure) {
  // Checked before the header is appended, so a refused grid leaves sink exactly as it was.
  if (grid.ColCount() > kSignatureFormMaxLines || grid.RowCount() > kSignatureFormMaxLines) {
    throw GridError("a grid of " + std::to_string(grid.ColCount()) + " x " +
                    std::to_string(grid.RowCount()) +
                    " cells does not fit the signature form (at most 32768 rows and columns)");
  }
  sink->append("QVLTRA6.00", 10);
  sink->push_back('\0');
  FilerWriter w(sink);
  w.WriteInteger(grid.ColCount());
  w.WriteInteger(grid.RowCount());
  w.WriteString(JoinNumbers(grid.ColCount(), [&](int32_t c) { return grid.ColWidth(c); }));
  w.WriteString(JoinNumbers(grid.RowCount(), [&](int32_t r) { return grid.RowHeight(r); }));
  w.WriteBoolean(true);  // FullGrid
  w.WriteInteger(window_id);

  std::string composed;
  for (int32_t c = 0; c < grid.ColCount(); ++c) {
    for (int32_t r = 0; r < grid.RowCount(); ++r) {
      const CellProperties* props = grid.Props(c, r);
      const std::string& text = grid.Cell(c, r);
      if (text.empty() && props == nullptr) continue;
      // A cell whose records cannot be written is taken out again whole.
      const size_t before = sink->size();
      try {
        WriteCell(c, r, props, text, &composed, sink);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        sink->resize(before);
        // The throw may have come after the prefix was built, so composed is emptied here too.
        composed.clear();
        if (on_cell_failure) on_cell_failure(c, r);
        continue;
      }
    }
  }
}

}  // namespace qv::gridmove
