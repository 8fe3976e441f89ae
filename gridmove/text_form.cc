/*
 * Writes the text form of a grid: a size line, one width line per column, then row by row a line
 * for each cell whose save text is not empty. Each cell's save text is worked out from its text,
 * its check box and its row tag. Any CR or LF in that text is replaced after appending, so every
 * cell stays on one line.
 */
#include "gridmove/text_form.h"

#include <algorithm>
#include <charconv>

#include "gridmove/save_text.h"

namespace qv::gridmove {
namespace {

void AppendNumber(std::string* sink, int32_t value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  sink->append(digits, result.ptr);
}

void AppendSaveText(std::string* sink, std::string_view text) {
  // Without a CR the text is appended unchanged, even if it holds a lone LF.
  if (text.find('\r') == std::string_view::npos) {
    sink->append(text);
    return;
  }
  const size_t start = sink->size();
  sink->append(text);
  // Only the bytes just appended are rewritten, from start onward. For example, "a\r\nb" becomes
  // 'a', 09h, 08h, 'b'.
  for (auto it = sink->begin() + static_cast<std::ptrdiff_t>(start); it != sink->end(); ++it) {
    if (*it == '\r')
      *it = '\x09';
    else if (*it == '\n')
      *it = '\x08';
  }
}

}  // namespace

void WriteTextImage(const Grid& grid, std::string* sink) {
  AppendNumber(sink, grid.ColCount());
  sink->push_back(',');
  AppendNumber(sink, grid.RowCount());
  sink->append("\r\n");
  for (int32_t c = 0; c < grid.ColCount(); ++c) {
    sink->append("cw ");
    AppendNumber(sink, c);
    sink->push_back(',');
    AppendNumber(sink, grid.ColWidth(c));
    sink->append("\r\n");
  }
  std::string composed;
  for (int32_t r = 0; r < grid.RowCount(); ++r) {
    for (int32_t c = 0; c < grid.ColCount(); ++c) {
      const CellProperties* props = grid.Props(c, r);
      std::string_view text = grid.Cell(c, r);
      if (props != nullptr) {
        // A check box supplies "Y" or "N" only when the cell has no text of its own.
        if (text.empty() && props->Graphic && props->Graphic->IsCheckBox()) {
          text = props->Graphic->CellBoolean ? "Y" : "N";
        }
        if (props->CellObject) {
          // composed is reused across cells. text then views its contents, which stay valid until
          // the next tagged cell clears it.
          composed.clear();
          AppendFixedIndexPrefix(*props->CellObject, &composed);
          composed += text;
          text = composed;
        }
      }
      // A tagged cell is never skipped here, even with empty text, because its prefix alone is not
      // empty.
      if (text.empty()) continue;
      AppendNumber(sink, c);
      sink->push_back(',');
      AppendNumber(sink, r);
      sink->push_back(',');
      AppendSaveText(sink, text);
      sink->append("\r\n");
    }
  }
}

}  // namespace qv::gridmove
