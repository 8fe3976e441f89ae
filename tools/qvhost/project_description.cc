#include "tools/qvhost/project_description.h"

#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/code_page.h"

namespace qv::tools {
namespace {

using nlohmann::json;

// Where the parser is: the line of the last character it read.
struct ParsePosition {
  size_t newlines = 0;
  size_t newlines_before_last = 0;
};

// A character iterator that counts lines as the parser reads, so that every value can be
// tied to the line it was read on.
class LineCountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  LineCountingIterator(const char* p, ParsePosition* position) : p_(p), position_(position) {}
  reference operator*() const { return *p_; }
  LineCountingIterator& operator++() {
    position_->newlines_before_last = position_->newlines;
    if (*p_ == '\n') ++position_->newlines;
    ++p_;
    return *this;
  }
  LineCountingIterator operator++(int) {
    LineCountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const LineCountingIterator& other) const { return p_ == other.p_; }
  bool operator!=(const LineCountingIterator& other) const { return p_ != other.p_; }

 private:
  const char* p_;
  ParsePosition* position_;
};

// The parsed document with the line of every value, by JSON pointer.
struct Document {
  json root;
  std::map<std::string, size_t> lines;
};

Document Parse(const std::string& text) {
  Document doc;
  ParsePosition position;
  struct Frame {
    bool array;
    size_t index = 0;
    std::string key;
  };
  std::vector<Frame> frames;
  auto pointer = [&frames]() {
    std::string p;
    for (const Frame& f : frames) p += "/" + (f.array ? std::to_string(f.index) : f.key);
    return p;
  };
  auto next_in_parent = [&frames]() {
    if (!frames.empty() && frames.back().array) ++frames.back().index;
  };
  const json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
    const size_t line = position.newlines_before_last + 1;
    switch (event) {
      case json::parse_event_t::key:
        frames.back().key = parsed.get<std::string>();
        break;
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        doc.lines.emplace(pointer(), line);
        frames.push_back({event == json::parse_event_t::array_start, 0, ""});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        frames.pop_back();
        next_in_parent();
        break;
      case json::parse_event_t::value:
        doc.lines.emplace(pointer(), line);
        next_in_parent();
        break;
    }
    return true;
  };
  try {
    doc.root = json::parse(LineCountingIterator(text.data(), &position),
                           LineCountingIterator(text.data() + text.size(), &position), callback,
                           /*allow_exceptions=*/true, /*ignore_comments=*/true);
  } catch (const json::parse_error& e) {
    // The library's text says where ("at line L, column C") and what; drop its error tag.
    std::string what = e.what();
    const size_t tag_end = what.find("] ");
    if (tag_end != std::string::npos) what.erase(0, tag_end + 2);
    throw DescriptionError(0, what);
  }
  return doc;
}

// A value of the document with its place, for reading with clear errors.
class Node {
 public:
  Node(const Document& doc, const json& value, std::string pointer)
      : doc_(doc), value_(value), pointer_(std::move(pointer)) {}

  [[noreturn]] void Fail(const std::string& what) const {
    const auto it = doc_.lines.find(pointer_);
    throw DescriptionError(it == doc_.lines.end() ? 0 : it->second,
                           (pointer_.empty() ? std::string("the description") : pointer_) +
                               ": " + what);
  }

  bool Has(const char* key) const { return value_.is_object() && value_.contains(key); }
  Node operator[](const char* key) const {
    if (!value_.is_object()) Fail("expected an object");
    if (!value_.contains(key)) Fail(std::string("\"") + key + "\" is missing");
    return Node(doc_, value_.at(key), pointer_ + "/" + key);
  }
  std::vector<Node> Items() const {
    if (!value_.is_array()) Fail("expected an array");
    std::vector<Node> items;
    for (size_t i = 0; i < value_.size(); ++i) {
      items.emplace_back(doc_, value_[i], pointer_ + "/" + std::to_string(i));
    }
    return items;
  }
  int64_t Int64() const {
    if (!value_.is_number_integer()) Fail("expected a whole number");
    return value_.get<int64_t>();
  }
  int32_t Int() const {
    if (!value_.is_number_integer()) Fail("expected a whole number");
    const int64_t v = value_.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) Fail("number out of the 32-bit range");
    return static_cast<int32_t>(v);
  }
  bool Bool() const {
    if (!value_.is_boolean()) Fail("expected true or false");
    return value_.get<bool>();
  }
  // A text in ANSI; a whole number is taken as its decimal text.
  std::string Text() const {
    if (value_.is_number_integer()) return std::to_string(value_.get<int64_t>());
    if (!value_.is_string()) Fail("expected a text");
    try {
      return platform::Utf8ToAnsi(value_.get<std::string>());
    } catch (const platform::CodePageError&) {
      Fail("text has no form in the ANSI code page (CP936)");
    }
  }

 private:
  const Document& doc_;
  const json& value_;
  std::string pointer_;
};

template <typename T, typename Read>
T Optional(const Node& node, const char* key, T fallback, Read read) {
  return node.Has(key) ? read(node[key]) : fallback;
}

std::vector<int32_t> Ints(const Node& node) {
  std::vector<int32_t> out;
  for (const Node& item : node.Items()) out.push_back(item.Int());
  return out;
}

std::vector<std::string> Texts(const Node& node) {
  std::vector<std::string> out;
  for (const Node& item : node.Items()) out.push_back(item.Text());
  return out;
}

// {"cells": [...], "height": 18, "index": [1, 2, 3], "row": n}; height and index may be left
// out (no height: 18; no index: no row tag).
RowSpec ReadRow(const Node& node, int32_t default_row) {
  RowSpec row;
  row.row = Optional(node, "row", default_row, [](const Node& n) { return n.Int(); });
  row.values = Texts(node["cells"]);
  row.values.push_back(Optional(node, "height", std::string(), [](const Node& n) {
    return n.Text();
  }));
  std::vector<std::string> index(3);
  if (node.Has("index")) {
    index = Texts(node["index"]);
    if (index.size() != 3) node["index"].Fail("expected three index values");
  }
  row.values.insert(row.values.end(), index.begin(), index.end());
  return row;
}

host::GridmoveHost::StringTable ReadTable(const Node& node) {
  std::vector<std::vector<std::string>> rows;
  for (const Node& row : node.Items()) rows.push_back(Texts(row));
  return rows;
}

TableSpec ReadTableSpec(const Node& node) {
  TableSpec t;
  t.name = node["name"].Text();
  t.placeholder = Optional(node, "placeholder", false, [](const Node& n) { return n.Bool(); });
  t.use_template = Optional(node, "template", false, [](const Node& n) { return n.Bool(); });
  if (t.placeholder || t.use_template) return t;
  t.fixed_cols = node["fixed_cols"].Int();
  t.fixed_rows = node["fixed_rows"].Int();
  t.cols = node["cols"].Int();
  t.widths = Optional(node, "widths", std::vector<int32_t>(), Ints);
  if (node.Has("head_rows")) {
    int32_t r = 0;
    for (const Node& row : node["head_rows"].Items()) t.head_rows.push_back(ReadRow(row, r++));
  }
  if (node.Has("merges")) {
    for (const Node& row : node["merges"].Items()) {
      auto& entries = t.merges.emplace_back();
      for (const Node& entry : row.Items()) {
        const std::vector<int32_t> pair = Ints(entry);
        if (pair.size() != 2) entry.Fail("a merge entry is [extra columns, extra rows]");
        entries.emplace_back(pair[0], pair[1]);
      }
    }
  }
  if (node.Has("head_height")) t.head_height = node["head_height"].Int();
  if (node.Has("check_col")) t.check_col = node["check_col"].Int();
  if (node.Has("rows")) {
    int32_t r = t.fixed_rows;
    for (const Node& row : node["rows"].Items()) {
      t.rows.push_back(ReadRow(row, r));
      r = t.rows.back().row + 1;
    }
  }
  if (node.Has("footers")) t.footers = node["footers"].Int();
  t.auto_width = Optional(node, "auto_width", std::vector<int32_t>(), Ints);
  t.remove_check = Optional(node, "remove_check", false, [](const Node& n) { return n.Bool(); });
  if (node.Has("calc")) {
    const Node calc = node["calc"];
    CalcSpec c;
    c.ref_col = calc["ref_col"].Int();
    c.expr_col = calc["expr_col"].Int();
    c.mark_col = calc["mark_col"].Int();
    c.expr_table = ReadTable(calc["expr_table"]);
    c.ref_table = ReadTable(calc["ref_table"]);
    t.calc = c;
  }
  return t;
}

}  // namespace

Description ParseDescription(const std::string& json_text) {
  const Document doc = Parse(json_text);
  const Node root(doc, doc.root, "");
  Description d;
  d.project.head_value = root["head"].Int();
  for (const Node& f : root["folders"].Items()) {
    host::FolderEntrySpec& folder = d.project.folders.emplace_back();
    auto& folder_tables = d.tables.emplace_back();
    folder.folder_name = f["name"].Text();
    if (folder.folder_name.empty()) f["name"].Fail("a folder needs a name");
    folder.text1 = Optional(f, "text1", std::string(), [](const Node& n) { return n.Text(); });
    folder.value64 = Optional(f, "value64", int64_t{0}, [](const Node& n) { return n.Int64(); });
    folder.number1 = Optional(f, "number1", 0, [](const Node& n) { return n.Int(); });
    folder.text2 = Optional(f, "text2", std::string(), [](const Node& n) { return n.Text(); });
    folder.number2 = Optional(f, "number2", 0, [](const Node& n) { return n.Int(); });
    for (const Node& e : f["files"].Items()) {
      host::FileEntrySpec& file = folder.files.emplace_back();
      file.file_name = e["name"].Text();
      file.ref_name = Optional(e, "ref", std::string(), [](const Node& n) { return n.Text(); });
      file.caption = e["caption"].Text();
      if (e.Has("attrs")) {
        const std::vector<std::string> attrs = Texts(e["attrs"]);
        if (attrs.size() > file.attrs.size()) e["attrs"].Fail("at most nine attributes");
        std::copy(attrs.begin(), attrs.end(), file.attrs.begin());
      }
      const int32_t flag = Optional(e, "flag", 0, [](const Node& n) { return n.Int(); });
      if (flag < 0 || flag > 255) e["flag"].Fail("a flag is 0 to 255");
      file.flag = static_cast<uint8_t>(flag);
      file.number = Optional(e, "number", 0, [](const Node& n) { return n.Int(); });
      auto& tables = folder_tables.emplace_back();
      for (const Node& t : e["tables"].Items()) tables.push_back(ReadTableSpec(t));
    }
  }
  return d;
}

}  // namespace qv::tools
