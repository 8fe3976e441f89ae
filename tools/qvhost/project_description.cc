#include "tools/qvhost/project_description.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace qv::tools {

char* TextPool::Append(char* run, std::string_view text) {
  const size_t size = text.size() + 1;
  if (size > left_) {
    const size_t before = run == nullptr ? 0 : static_cast<size_t>(free_ - run);
    platform::LargeBlock& block = blocks_.emplace_back(2 * (before + size));
    if (before > 0) std::memcpy(block.data(), run, before);
    run = before > 0 ? block.data() : nullptr;
    free_ = block.data() + before;
    left_ = block.size() - before;
  }
  if (run == nullptr) run = free_;
  if (!text.empty()) std::memcpy(free_, text.data(), text.size());  // an empty view may be null
  free_[text.size()] = '\0';
  free_ += size;
  left_ -= size;
  return run;
}

void RowTexts::StartRow(int32_t number, bool numbered) {
  rows_.push_back({number, numbered, 0, nullptr});
}

void RowTexts::Add(std::string_view text) {
  Row& row = rows_.back();
  row.first = pool_->Append(row.first, text);
  ++row.count;
}

void RowTexts::Values(size_t r, std::vector<const char*>* values) const {
  values->clear();
  const char* p = rows_[r].first;
  for (uint32_t i = 0; i < rows_[r].count; ++i) {
    values->push_back(p);
    p += std::strlen(p) + 1;
  }
}

namespace {

using nlohmann::json;

// Where the parser is: the line of the last character it read.
struct ParsePosition {
  size_t newlines = 0;
  size_t newlines_before_last = 0;
};

// What the parser asks of a character iterator: one pass over chars.
struct CharInputIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
};

// A character iterator that counts lines as the parser reads. Only the search for an error's
// line reads through it; the first reading takes the text as it is.
class LineCountingIterator : public CharInputIterator {
 public:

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

// The place of the value being read, as a JSON pointer, kept as the parser goes in and out of
// objects and arrays. The pointer text is built only when asked.
class PlaceTracker {
 public:
  // Called before each value (a scalar or the start of an object or array).
  void Value() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }
  void Enter(bool array) { frames_.push_back({array, 0, {}}); }
  void Leave() { frames_.pop_back(); }
  void Key(const std::string& key) { frames_.back().key = key; }
  // The place of the value announced last (by Value and, in an object, Key).
  std::string Pointer() const {
    std::string p;
    for (const Frame& f : frames_) p += "/" + (f.array ? std::to_string(f.index - 1) : f.key);
    return p;
  }

 private:
  struct Frame {
    bool array;
    size_t index;  // values seen so far in an array
    std::string key;
  };
  std::vector<Frame> frames_;
};

// The rows of a table as the quick reading builds them straight from the text, in the form
// the row loaders take (cells, height, three index texts; the rows that do not give their
// number are numbered when the table is read), and the most cells of a row (checked against
// the table's columns then).
struct ReadyTable {
  RowTexts rows;
  size_t most_cells = 0;
};
// The rows of each "rows" and "head_rows" array, by the array's (empty) value in the document.
using ReadyRows = std::unordered_map<const json*, ReadyTable>;

// The quick reading met something it does not take: the careful reading starts again and
// names the fault, if there is one.
struct GiveUp {};

// What a UTF-8 text of a row holds: ASCII alone (the same bytes in CP936, so no conversion),
// a NUL (refused), or anything else.
enum class TextKind { kAscii, kHoldsNul, kOther };
TextKind KindOf(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) {
    if (c == '\0') return TextKind::kHoldsNul;
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  return ascii ? TextKind::kAscii : TextKind::kOther;
}

// Builds the document and stops at a key given twice in one object (the library would keep
// the last one silently). Given `ready`, it reads quickly: the rows of tables, nearly all of a
// large description, go straight into their final form instead of into the document, and it
// gives up at anything a well-formed row does not hold.
class DocumentBuilder : public nlohmann::json_sax<json> {
 public:
  // The quick reading keeps the texts of the rows in `pool`.
  explicit DocumentBuilder(json* root, ReadyRows* ready = nullptr,
                           std::shared_ptr<TextPool> pool = nullptr)
      : root_(root), ready_(ready), pool_(std::move(pool)) {}

  bool null() override { return row_ != kNone ? Quit() : Put(nullptr); }
  bool boolean(bool v) override { return row_ != kNone ? Quit() : Put(v); }
  bool number_integer(number_integer_t v) override {
    if (row_ == kNone) return Put(v);
    if (row_ == kRowNumber) return RowNumber(v >= INT32_MIN && v <= INT32_MAX, v);
    return RowDecimal(v);
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (row_ == kNone) return Put(v);
    if (row_ == kRowNumber) return RowNumber(v <= INT32_MAX, static_cast<int64_t>(v));
    return RowDecimal(v);
  }
  bool number_float(number_float_t v, const string_t&) override {
    return row_ != kNone ? Quit() : Put(v);
  }
  bool string(string_t& v) override {
    if (row_ == kNone) return Put(std::move(v));
    if (row_ == kRowNumber) return Quit();
    switch (KindOf(v)) {
      case TextKind::kHoldsNul: return Quit();
      case TextKind::kAscii: return RowText(v);  // the same bytes in CP936
      case TextKind::kOther: break;
    }
    try {
      return RowText(platform::Utf8ToAnsi(v));
    } catch (const platform::CodePageError&) {
      return Quit();
    }
  }
  bool binary(binary_t& v) override { return row_ != kNone ? Quit() : Put(json::binary(std::move(v))); }
  bool start_object(std::size_t) override {
    if (row_ == kRows) {
      rows_->rows.StartRow(0, false);
      seen_ = 0;
      cells_ = 0;
      row_ = kRow;
      return true;
    }
    if (row_ != kNone) return Quit();
    json* object = Slot();
    *object = json::object();
    open_.push_back(object);
    place_.Enter(false);
    return true;
  }
  bool key(string_t& k) override {
    if (row_ == kRow) return RowKey(k);
    rows_key_ = k == "rows" || k == "head_rows";
    place_.Key(k);
    auto [it, fresh] = open_.back()->get_ref<json::object_t&>().try_emplace(k);
    if (!fresh) {
      duplicate_ = place_.Pointer();
      return false;
    }
    next_ = &it->second;
    return true;
  }
  bool end_object() override { return row_ == kRow ? EndRow() : row_ != kNone ? Quit() : Close(); }
  bool start_array(std::size_t) override {
    if (row_ == kCellsNext || row_ == kIndexNext) {
      row_ = row_ == kCellsNext ? kCells : kIndex;
      return true;
    }
    if (row_ != kNone) return Quit();
    const bool rows = ready_ != nullptr && !open_.empty() && open_.back()->is_object() && rows_key_;
    json* array = Slot();
    *array = json::array();
    if (rows) {
      // The array stays empty in the document; its rows are kept aside by its place.
      rows_ = &ready_->try_emplace(array, ReadyTable{RowTexts(pool_), 0}).first->second;
      row_ = kRows;
      return true;
    }
    open_.push_back(array);
    place_.Enter(true);
    return true;
  }
  bool end_array() override {
    switch (row_) {
      case kNone: return Close();
      case kRows: row_ = kNone; return true;
      case kCells: row_ = kRow; return true;
      case kIndex:
        if (index_.size() != 3) return Quit();
        row_ = kRow;
        return true;
      default: return Quit();
    }
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // The library's text says where ("at line L, column C") and what; drop its error tag.
    std::string what = e.what();
    const size_t tag_end = what.find("] ");
    if (tag_end != std::string::npos) what.erase(0, tag_end + 2);
    syntax_error_ = what;
    return false;
  }

  const std::string& duplicate() const { return duplicate_; }
  const std::string& syntax_error() const { return syntax_error_; }

 private:
  // Where the quick reading is inside a rows array: between rows, in a row between its fields,
  // before or in its cells or index, or before its row number or height.
  enum RowState { kNone, kRows, kRow, kCellsNext, kCells, kIndexNext, kIndex, kRowNumber, kHeight };
  enum Field { kCellsField = 1, kRowField = 2, kHeightField = 4, kIndexField = 8 };

  bool Quit() {
    gave_up_ = true;
    return false;
  }
  bool RowKey(const std::string& k) {
    int field;
    RowState next;
    if (k == "cells") {
      field = kCellsField, next = kCellsNext;
    } else if (k == "row") {
      field = kRowField, next = kRowNumber;
    } else if (k == "height") {
      field = kHeightField, next = kHeight;
    } else if (k == "index") {
      field = kIndexField, next = kIndexNext;
      index_.clear();
    } else {
      return Quit();  // a field the row does not use, or ...
    }
    if ((seen_ & field) != 0) return Quit();  // ... one given twice
    seen_ |= field;
    row_ = next;
    return true;
  }
  bool RowNumber(bool in_range, int64_t v) {
    if (!in_range) return Quit();
    rows_->rows.GiveNumber(static_cast<int32_t>(v));
    row_ = kRow;
    return true;
  }
  template <typename Number>
  bool RowDecimal(Number v) {
    char digits[24];
    return RowText(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, v).ptr));
  }
  bool RowText(std::string_view text) {
    switch (row_) {
      case kCells:
        rows_->rows.Add(text);
        ++cells_;
        return true;
      case kIndex:
        if (index_.size() == 3) return Quit();
        index_.emplace_back(text);
        return true;
      case kHeight:
        // The first byte of a text is never the second byte of a character.
        if (!text.empty() && text[0] == '-') return Quit();
        height_.assign(text);
        row_ = kRow;
        return true;
      default:
        return Quit();
    }
  }
  bool EndRow() {
    if ((seen_ & kCellsField) == 0) return Quit();
    rows_->most_cells = std::max(rows_->most_cells, cells_);
    RowTexts& r = rows_->rows;
    r.Add((seen_ & kHeightField) != 0 ? std::string_view(height_) : std::string_view());
    for (size_t i = 0; i < 3; ++i) {
      r.Add((seen_ & kIndexField) != 0 ? std::string_view(index_[i]) : std::string_view());
    }
    row_ = kRows;
    return true;
  }

  // Where the next value goes: the root, the slot of the key just read, or an array's end.
  json* Slot() {
    place_.Value();
    if (open_.empty()) return root_;
    json* container = open_.back();
    if (container->is_array()) {
      auto& items = container->get_ref<json::array_t&>();
      items.emplace_back();
      return &items.back();
    }
    return next_;
  }
  template <typename T>
  bool Put(T&& v) {
    *Slot() = json(std::forward<T>(v));
    return true;
  }
  bool Close() {
    open_.pop_back();
    place_.Leave();
    return true;
  }

  json* root_;
  json* next_ = nullptr;
  std::vector<json*> open_;
  PlaceTracker place_;
  std::string duplicate_, syntax_error_;
  // The quick reading's state.
  ReadyRows* ready_;
  std::shared_ptr<TextPool> pool_;
  bool rows_key_ = false;  // the key just read is "rows" or "head_rows"
  RowState row_ = kNone;
  ReadyTable* rows_ = nullptr;
  int seen_ = 0;
  size_t cells_ = 0;
  std::string height_;
  std::vector<std::string> index_;
  bool gave_up_ = false;

 public:
  bool gave_up() const { return gave_up_; }
};

// The second reading, only for an error: the line on which the value at `target` starts for
// the `occurrence`-th time (a key given twice starts its value twice).
class LineFinder : public nlohmann::json_sax<json> {
 public:
  LineFinder(const ParsePosition* position, std::string target, size_t occurrence)
      : position_(position), target_(std::move(target)), left_(occurrence) {}

  bool null() override { return At(); }
  bool boolean(bool) override { return At(); }
  bool number_integer(number_integer_t) override { return At(); }
  bool number_unsigned(number_unsigned_t) override { return At(); }
  bool number_float(number_float_t, const string_t&) override { return At(); }
  bool string(string_t&) override { return At(); }
  bool binary(binary_t&) override { return At(); }
  bool start_object(std::size_t) override { return Enter(false); }
  bool key(string_t& k) override {
    place_.Key(k);
    return true;
  }
  bool end_object() override {
    place_.Leave();
    return true;
  }
  bool start_array(std::size_t) override { return Enter(true); }
  bool end_array() override {
    place_.Leave();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  size_t line() const { return line_; }

 private:
  // False (stop reading) once the value is found.
  bool At() {
    place_.Value();
    if (place_.Pointer() != target_ || --left_ > 0) return true;
    line_ = position_->newlines_before_last + 1;
    return false;
  }
  bool Enter(bool array) {
    if (!At()) return false;
    place_.Enter(array);
    return true;
  }

  const ParsePosition* position_;
  std::string target_;
  size_t left_;
  size_t line_ = 0;
  PlaceTracker place_;
};

// The parsed document; its text stays with it for finding the line of an error.
struct Document {
  json root;
  const std::string* text = nullptr;
  // The quick reading: the rows it built, taken by the reader (hence mutable). Any fault makes
  // it give up, and the careful reading names the fault.
  bool quick = false;
  mutable ReadyRows ready_rows;
  // Where both readings keep the texts of the rows.
  std::shared_ptr<TextPool> pool = std::make_shared<TextPool>();

  // The place of `value`, a value of the document, as a JSON pointer ("" for the root).
  std::string PointerOf(const json* value) const {
    std::string pointer;
    Find(root, value, &pointer);
    return pointer;
  }
  static bool Find(const json& at, const json* value, std::string* pointer) {
    if (&at == value) return true;
    const size_t length = pointer->size();
    if (at.is_object()) {
      for (const auto& [key, child] : at.get_ref<const json::object_t&>()) {
        *pointer += "/" + key;
        if (Find(child, value, pointer)) return true;
        pointer->resize(length);
      }
    } else if (at.is_array()) {
      const auto& items = at.get_ref<const json::array_t&>();
      for (size_t i = 0; i < items.size(); ++i) {
        *pointer += "/" + std::to_string(i);
        if (Find(items[i], value, pointer)) return true;
        pointer->resize(length);
      }
    }
    return false;
  }

  // The line of the value at `pointer` (its `occurrence`-th start), 0 when not found.
  size_t LineOf(const std::string& pointer, size_t occurrence = 1) const {
    ParsePosition position;
    LineFinder finder(&position, pointer, occurrence);
    json::sax_parse(LineCountingIterator(text->data(), &position),
                    LineCountingIterator(text->data() + text->size(), &position), &finder,
                    json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/true);
    return finder.line();
  }
};

// A file's characters for the parser, read in pieces into one buffer: the quick reading of a
// large description never holds its whole text. The parser's iterator keeps its place in the
// buffer and has the next piece read when it passes the end of one.
class FileChars {
 public:
  explicit FileChars(std::string_view path) : reader_(path), buffer_(size_t{1} << 20) {}

  class Iterator : public CharInputIterator {
   public:
    Iterator() = default;
    explicit Iterator(FileChars* chars) : chars_(chars) { chars_->Fill(&at_, &end_); }
    reference operator*() const { return *at_; }
    Iterator& operator++() {
      if (++at_ == end_) chars_->Fill(&at_, &end_);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    // Equal when both are at the end (the end iterator has no file).
    bool operator==(const Iterator& other) const { return AtEnd() == other.AtEnd(); }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

   private:
    bool AtEnd() const { return at_ == end_; }
    FileChars* chars_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
  };

  // Only one iterator over the file goes forward.
  Iterator begin() { return Iterator(this); }
  static Iterator end() { return Iterator(); }

 private:
  void Fill(const char** at, const char** end) {
    *at = buffer_.data();
    *end = *at + reader_.Read(buffer_.data(), buffer_.size());
  }

  platform::FileReader reader_;
  std::vector<char> buffer_;
};

// The description to read: its text, or (for the quick reading) its file, read in pieces.
struct Source {
  const std::string* text = nullptr;
  std::string_view path;
};

void Parse(const Source& source, Document* doc_out) {
  Document& doc = *doc_out;
  doc.text = source.text;
  DocumentBuilder builder(&doc.root, doc.quick ? &doc.ready_rows : nullptr, doc.pool);
  bool parsed;
  if (source.text != nullptr) {
    parsed = json::sax_parse(*source.text, &builder, json::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/true);
  } else {
    FileChars chars(source.path);
    parsed = json::sax_parse(chars.begin(), FileChars::end(), &builder, json::input_format_t::json,
                             /*strict=*/true, /*ignore_comments=*/true);
  }
  if (!parsed) {
    if (doc.quick) throw GiveUp{};
    if (!builder.duplicate().empty()) {
      throw DescriptionError(doc.LineOf(builder.duplicate(), 2),
                             builder.duplicate() + ": the key is given twice");
    }
    throw DescriptionError(0, builder.syntax_error());
  }
}

// A value of the document with its place, for reading with clear errors.
class Node {
 public:
  Node(const Document& doc, const json& value) : doc_(doc), value_(value) {}

  [[noreturn]] void Fail(const std::string& what) const {
    if (doc_.quick) throw GiveUp{};
    const std::string at = pointer();
    throw DescriptionError(doc_.LineOf(at),
                           (at.empty() ? std::string("the description") : at) +
                               ": " + what);
  }

  bool Has(const char* key) const { return value_.is_object() && value_.contains(key); }
  Node operator[](const char* key) const {
    if (!value_.is_object()) Fail("expected an object");
    if (!value_.contains(key)) Fail(std::string("\"") + key + "\" is missing");
    return Node(doc_, value_.at(key));
  }
  std::vector<Node> Items() const {
    if (!value_.is_array()) Fail("expected an array");
    std::vector<Node> items;
    for (size_t i = 0; i < value_.size(); ++i) {
      items.emplace_back(doc_, value_[i]);
    }
    return items;
  }
  int64_t Int64() const {
    if (!value_.is_number_integer()) Fail("expected a whole number");
    // A whole number past the signed range is kept unsigned by the reader; it must not wrap.
    if (value_.is_number_unsigned() && value_.get<uint64_t>() > INT64_MAX) {
      Fail("number out of the 64-bit range");
    }
    return value_.get<int64_t>();
  }
  int32_t Int() const {
    if (!value_.is_number_integer()) Fail("expected a whole number");
    if (value_.is_number_unsigned() ? value_.get<uint64_t>() > INT32_MAX
                                    : value_.get<int64_t>() < INT32_MIN ||
                                          value_.get<int64_t>() > INT32_MAX) {
      Fail("number out of the 32-bit range");
    }
    return static_cast<int32_t>(value_.get<int64_t>());
  }
  // A width or a height: a whole number, not negative.
  int32_t Size() const {
    const int32_t v = Int();
    if (v < 0) Fail("a width or height is not negative");
    return v;
  }
  bool Bool() const {
    if (!value_.is_boolean()) Fail("expected true or false");
    return value_.get<bool>();
  }
  // A text in ANSI; a whole number is taken as its decimal text. A NUL would end the text
  // early wherever it is passed on as a zero-terminated string, so it is refused.
  std::string Text() const {
    if (value_.is_number_unsigned()) return std::to_string(value_.get<uint64_t>());
    if (value_.is_number_integer()) return std::to_string(value_.get<int64_t>());
    if (!value_.is_string()) Fail("expected a text");
    const std::string& utf8 = value_.get_ref<const std::string&>();
    if (utf8.find('\0') != std::string::npos) Fail("the text holds a NUL character");
    try {
      return platform::Utf8ToAnsi(utf8);
    } catch (const platform::CodePageError&) {
      Fail("text has no form in the ANSI code page (CP936)");
    }
  }
  // A folder or file name that names a file inside its folder: not empty, not "." or "..",
  // and without a separator of any system, a colon (a drive or a stream) or a NUL. Looked at in
  // UTF-8, where every byte below 0x80 is a character of its own.
  std::string PlainName(const char* empty_message) const {
    std::string ansi = Text();
    const std::string& utf8 = value_.get_ref<const std::string&>();
    if (utf8.empty()) Fail(empty_message);
    if (utf8 == "." || utf8 == ".." || utf8.find_first_of("/\\:") != std::string::npos) {
      Fail("\"" + utf8 + "\" is not a plain name (no separator, colon, \".\" or \"..\")");
    }
    return ansi;
  }
  // The text as the file system compares names: letters folded where it folds them. ASCII
  // letters are folded in the UTF-8 form, where their bytes stand alone.
  std::string NameKey() const {
    std::string key = value_.get<std::string>();
    if (!platform::NamesTellCaseApart()) {
      for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    return key;
  }
  // The value's place: looked for in the document only when asked (for an error), so that
  // reading costs nothing for places.
  std::string pointer() const { return doc_.PointerOf(&value_); }
  template <typename T>
  T value() const {
    return value_.get<T>();
  }
  size_t size() const { return value_.size(); }
  const std::shared_ptr<TextPool>& pool() const { return doc_.pool; }
  // The rows the quick reading built for this array, or null.
  ReadyTable* ready_rows() const {
    const auto it = doc_.ready_rows.find(&value_);
    return it == doc_.ready_rows.end() ? nullptr : &it->second;
  }

 private:
  const Document& doc_;
  const json& value_;
};

// "/a/b/name" -> "/a/b".
std::string ParentPointer(const std::string& pointer) {
  return pointer.substr(0, pointer.rfind('/'));
}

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

// A row without a number would follow the last row number there is.
std::string NoNumberAfter(int64_t row) {
  return "the row after row " + std::to_string(row) + " has no number in the 32-bit range";
}

// {"cells": [...], "height": 18, "index": [1, 2, 3], "row": n}; height and index may be left
// out (no height: 18; no index: no row tag).
// A row with more cells than the table has columns is refused: the loader would drop the rest.
void ReadRow(const Node& node, int64_t default_row, int32_t cols, RowTexts* rows) {
  if (!node.Has("row") && default_row > INT32_MAX) node.Fail(NoNumberAfter(default_row - 1));
  const int32_t number = Optional(node, "row", static_cast<int32_t>(default_row),
                                  [](const Node& n) { return n.Int(); });
  const Node cells = node["cells"];
  if (cells.size() > static_cast<size_t>(cols)) {
    cells.Fail(std::to_string(cells.size()) + " cells in a table of " + std::to_string(cols) +
               " columns");
  }
  const std::vector<std::string> texts = Texts(cells);
  const std::string height = Optional(node, "height", std::string(), [](const Node& n) {
    // The first byte of a text is never the second byte of a character.
    std::string text = n.Text();
    if (!text.empty() && text[0] == '-') n.Fail("a width or height is not negative");
    return text;
  });
  std::vector<std::string> index(3);
  if (node.Has("index")) {
    index = Texts(node["index"]);
    if (index.size() != 3) node["index"].Fail("expected three index values");
  }
  rows->StartRow(number, node.Has("row"));
  for (const std::string& text : texts) rows->Add(text);
  rows->Add(height);
  for (const std::string& text : index) rows->Add(text);
}

// The rows of "head_rows" or "rows": a row without a number follows the row before it
// (`follow`) or is numbered by its place from `first`.
RowTexts ReadRows(const Node& node, int32_t first, int32_t cols, bool follow) {
  RowTexts rows(node.pool());
  int64_t r = first;  // the number of a row that gives none
  if (ReadyTable* ready = node.ready_rows()) {
    if (ready->most_cells > static_cast<size_t>(cols)) node.Fail("too many cells");
    rows = std::move(ready->rows);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!rows.numbered(i)) {
        if (r > INT32_MAX) node.Fail(NoNumberAfter(r - 1));
        rows.set_number(i, static_cast<int32_t>(r));
      }
      r = (follow ? rows.number(i) : r) + int64_t{1};
    }
    return rows;
  }
  for (const Node& item : node.Items()) {
    ReadRow(item, r, cols, &rows);
    r = (follow ? rows.number(rows.size() - 1) : r) + int64_t{1};
  }
  return rows;
}

host::GridmoveHost::StringTable ReadTable(const Node& node) {
  std::vector<std::vector<std::string>> rows;
  for (const Node& row : node.Items()) rows.push_back(Texts(row));
  return rows;
}

// merges[row][col] = [extra columns, extra rows]; an entry with a -1 marks a covered cell and
// is skipped by the loader. Two merged areas that share a cell would leave contradictory span
// records, so the second is refused, naming the first.
void ReadMerges(const Node& node, std::vector<std::vector<std::pair<int32_t, int32_t>>>* merges) {
  struct Area {
    int64_t left, top, right, bottom;
    Node entry;
  };
  std::vector<Area> areas;
  int64_t row = 0;
  for (const Node& row_node : node.Items()) {
    auto& entries = merges->emplace_back();
    int64_t col = 0;
    for (const Node& entry : row_node.Items()) {
      const std::vector<int32_t> pair = Ints(entry);
      if (pair.size() != 2) entry.Fail("a merge entry is [extra columns, extra rows]");
      entries.emplace_back(pair[0], pair[1]);
      if (pair[0] >= 0 && pair[1] >= 0) {
        const Area area{col, row, col + pair[0], row + pair[1], entry};
        for (const Area& other : areas) {
          if (area.left <= other.right && other.left <= area.right && area.top <= other.bottom &&
              other.top <= area.bottom) {
            entry.Fail("the merge overlaps " + other.entry.pointer());
          }
        }
        areas.push_back(area);
      }
      ++col;
    }
    ++row;
  }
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
  if (t.cols <= 0) node["cols"].Fail("a table has at least one column");
  if (node.Has("widths")) {
    for (const Node& w : node["widths"].Items()) t.widths.push_back(w.Size());
  }
  if (node.Has("head_rows")) t.head_rows = ReadRows(node["head_rows"], 0, t.cols, false);
  if (node.Has("merges")) ReadMerges(node["merges"], &t.merges);
  if (node.Has("head_height")) t.head_height = node["head_height"].Size();
  if (node.Has("check_col")) t.check_col = node["check_col"].Int();
  if (node.Has("rows")) t.rows = ReadRows(node["rows"], t.fixed_rows, t.cols, true);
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

Description Read(const Source& source, bool quick) {
  Document doc;
  doc.quick = quick;
  Parse(source, &doc);
  const Node root(doc, doc.root);
  Description d;
  d.project.head_value = root["head"].Int();
  std::unordered_map<std::string, Node> paths;  // folder/file -> the entry's name
  for (const Node& f : root["folders"].Items()) {
    host::FolderEntrySpec& folder = d.project.folders.emplace_back();
    auto& folder_tables = d.tables.emplace_back();
    folder.folder_name = f["name"].PlainName("a folder needs a name");
    folder.text1 = Optional(f, "text1", std::string(), [](const Node& n) { return n.Text(); });
    folder.value64 = Optional(f, "value64", int64_t{0}, [](const Node& n) { return n.Int64(); });
    folder.number1 = Optional(f, "number1", 0, [](const Node& n) { return n.Int(); });
    folder.text2 = Optional(f, "text2", std::string(), [](const Node& n) { return n.Text(); });
    folder.number2 = Optional(f, "number2", 0, [](const Node& n) { return n.Int(); });
    for (const Node& e : f["files"].Items()) {
      host::FileEntrySpec& file = folder.files.emplace_back();
      const Node name = e["name"];
      file.file_name = name.PlainName("a file entry needs a name");
      // Two entries writing one file would leave the first one's tables lost while the index
      // lists both.
      const std::string path = f["name"].NameKey() + "/" + name.NameKey();
      const auto [first, fresh] = paths.try_emplace(path, name);
      if (!fresh) {
        name.Fail(f["name"].value<std::string>() + "/" + name.value<std::string>() +
                  " is also the file of " + ParentPointer(first->second.pointer()));
      }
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

}  // namespace

Description ReadDescription(std::string_view path) {
  // A description is nearly always whole and right: the quick reading takes it, reading the
  // file in pieces. Otherwise the careful reading, which builds the whole document from the
  // whole text (needed again to find a fault's line), finds the first fault in the reader's
  // order and names it.
  try {
    return Read({nullptr, path}, /*quick=*/true);
  } catch (const GiveUp&) {
    const std::string text = platform::ReadWholeFile(path);
    return Read({&text, {}}, /*quick=*/false);
  }
}

}  // namespace qv::tools
