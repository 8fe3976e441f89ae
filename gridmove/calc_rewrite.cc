/*
 * Rewrites names inside the calculation texts of a grid. RewriteExpression cuts the text at
 * operator characters and passes each piece to AppendOperand. RewriteReferences finds pairs of
 * bars and passes each segment to AppendSegment. Both look names up with FindReplacement, where
 * the first matching row wins. JjbXg walks the non-fixed rows and picks a rewrite by the exact
 * marker text. All searches go through the platform helpers, which step through CP936 text by
 * whole characters.
 */
#include "gridmove/calc_rewrite.h"

#include <array>

#include "gridmove/text_values.h"
#include "platform/ansi_chars.h"
#include "platform/code_page.h"

namespace qv::gridmove {
namespace {

constexpr std::string_view kOperators = "+-*/()";
constexpr std::string_view kExpressionMark = "j*s";
constexpr std::string_view kReferenceMark = "d*e";

// Texts of the system, held as CP936 bytes.
struct FixedTexts {
  // Built once through Texts(), so the CP936 conversion is not repeated for each call.
  std::string empty_expression = platform::Ansi("<计算式>");
  std::array<std::string, 3> reserved = {platform::Ansi("费率"),
                                         platform::Ansi("分部分项工程量清单"),
                                         platform::Ansi("措施项目清单")};
};

const FixedTexts& Texts() {
  static const FixedTexts texts;
  return texts;
}

bool IsReserved(std::string_view token) {
  for (const std::string& word : Texts().reserved) {
    if (token == word) return true;
  }
  return false;
}

// One operand of an expression, rewritten: a name (without its suffix from the first ".") is
// replaced unless it is blank or a reserved word; empty operands and numbers stay as they are.
void AppendOperand(std::string_view token, const ReplacementTable& table, std::string* out) {
  // Numbers are tested before the dot split, so "2.5" stays whole.
  if (token.empty() || ReadsAsNumber(token)) {
    out->append(token);
    return;
  }
  std::string_view suffix;
  // "A.b.c" splits into the name "A" and the suffix ".b.c", which is copied back unchanged.
  if (const size_t dot = platform::FindChar(token, '.'); dot != std::string_view::npos) {
    suffix = token.substr(dot);
    token = token.substr(0, dot);
  }
  const std::string* replacement = nullptr;
  // An all-blank name such as "   " is never looked up, and reserved words are checked on the name
  // without its suffix.
  if (!platform::TrimChars(token, " ").empty() && !IsReserved(token)) {
    replacement = FindReplacement(table, token);
  }
  out->append(replacement != nullptr ? std::string_view(*replacement) : token);
  out->append(suffix);
}

// One segment between two bars, both included.
void AppendSegment(std::string_view seg, const ReplacementTable& table, std::string* out) {
  // Positions are counted from 1, 0 standing for "absent", so that a segment without "!" has
  // its name start right after position 0: the leading bar is part of the name then.
  const size_t bang = platform::FindChar(seg, '!');
  const size_t question = platform::FindChar(seg, '?');
  const size_t x = bang == std::string_view::npos ? 0 : bang + 1;
  const size_t y = question == std::string_view::npos ? 0 : question + 1;
  // With "?" missing, or placed before "!", y is not above x and the whole segment is copied.
  if (!(x < y)) {
    out->append(seg);
    return;
  }
  // For "|a!K?b|": "!" is at 2 so x = 3, "?" is at 4 so y = 5, and the name is substr(3, 1) = "K".
  // For "|K?|", x = 0 and the name is "|K".
  const std::string_view name = seg.substr(x, y - 1 - x);
  const std::string* replacement = FindReplacement(table, name);
  out->append(seg.substr(0, x));
  out->append(replacement != nullptr ? std::string_view(*replacement) : name);
  // Copies from the "?" onward, closing bar included.
  out->append(seg.substr(y - 1));
}

}  // namespace

const std::string* FindReplacement(const ReplacementTable& table, std::string_view name) {
  for (const auto& row : table) {
    if (row.size() >= 2 && row[0] == name) return &row[1];
  }
  return nullptr;
}

std::string RewriteExpression(std::string_view text, const ReplacementTable& table) {
  // Empty text and the placeholder text are copied unchanged.
  if (text.empty() || text == Texts().empty_expression) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    // Two operators in a row give an empty token, as in "))", which AppendOperand copies as it is.
    const size_t op = platform::FindAnyChar(rest, kOperators);
    const std::string_view token = rest.substr(0, op);
    AppendOperand(token, table, &out);
    if (op == std::string_view::npos) break;
    out.push_back(rest[op]);
    rest.remove_prefix(op + 1);
  }
  return out;
}

std::string RewriteReferences(std::string_view text, const ReplacementTable& table) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t a = platform::FindChar(text, '|');
    // The second bar is searched after the first, and a text with fewer than two bars left is
    // copied as is.
    const size_t b = a == std::string_view::npos ? a : platform::FindChar(text, '|', a + 1);
    if (b == std::string_view::npos) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, a));
    AppendSegment(text.substr(a, b - a + 1), table, &out);
    // The closing bar is consumed, so in "|a!K?b|tail|" the rest "tail|" has one bar and is
    // copied.
    text.remove_prefix(b + 1);
  }
  return out;
}

void JjbXg(Grid& grid, int32_t ref_col, int32_t expr_col, int32_t mark_col,
           const ReplacementTable& expr_table, const ReplacementTable& ref_table) {
  const int32_t first = grid.FixedRows();
  // Bounds are read once, before any row changes.
  const int32_t last = grid.RowCount() - 1;
  for (int32_t r = first; r <= last; ++r) {
    const std::string& mark = grid.Cell(mark_col, r);
    // The marker must match byte for byte, so "J*S" or "j*s " leave the row alone.
    if (mark == kExpressionMark) {
      grid.SetCell(expr_col, r, RewriteExpression(grid.Cell(expr_col, r), expr_table));
    } else if (mark == kReferenceMark) {
      grid.SetCell(ref_col, r, RewriteReferences(grid.Cell(ref_col, r), ref_table));
    }
  }
}

}  // namespace qv::gridmove
