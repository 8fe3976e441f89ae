/*
 * Decodes what the converter writes into readable lines or structures. All input is read through
 * Cursor, which checks every length against the bytes left and throws FormatError. A temporary
 * file is a fixed set of zero-terminated strings followed by two blocks with 64-bit sizes, the
 * directory and the grid data. DescribeTempFile parses it, splits the directory into entries and
 * passes each entry's slice of the grid data to DescribeGridImage. An image that starts with the
 * signature header is read as tagged values by FilerReader over a shared Cursor, and any other
 * image is read as CR LF lines.
 */
#include "gridmove/grid_image_reader.h"

#include <cstdio>

#include "gridmove/coding.h"
#include "gridmove/filer_writer.h"
#include "platform/code_page.h"

namespace qv::gridmove {
namespace {

// The explicit length keeps the trailing zero byte, so the header is 11 bytes.
constexpr std::string_view kSignatureHeader("QVLTRA6.00\0", 11);

// Labels in the order of TempFileContents::strings, as printed by DescribeTempFile.
constexpr const char* kStringNames[kTempFileStrings] = {
    "reference name", "file name", "caption", "attr 1", "attr 2", "attr 3",
    "attr 4",         "attr 5",    "attr 6",  "attr 7", "attr 8", "attr 9"};

// Shows control bytes of already converted UTF-8 text as \xNN.
std::string EscapeControls(std::string_view utf8) {
  std::string out;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    // Only ASCII controls are escaped, and a tab becomes \x09; bytes from 0x80 up pass through, so
    // multibyte UTF-8 stays intact.
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

class Cursor {
 public:
  explicit Cursor(std::string_view data) : data_(data) {}
  bool AtEnd() const { return pos_ == data_.size(); }
  size_t pos() const { return pos_; }
  std::string_view Take(size_t n, const char* what) {
    // Comparing against what is left cannot overflow the way pos_ + n could, and pos_ never passes
    // the end, so the subtraction cannot underflow.
    if (data_.size() - pos_ < n) {
      throw FormatError(std::string("truncated ") + what + " at byte " + std::to_string(pos_));
    }
    const std::string_view part = data_.substr(pos_, n);
    pos_ += n;
    return part;
  }
  uint8_t Byte(const char* what) { return static_cast<uint8_t>(Take(1, what)[0]); }
  std::string ZeroTerminated(const char* what) {
    // The text excludes the terminator, which is consumed; bytes with no zero after pos_ throw.
    const size_t end = data_.find('\0', pos_);
    if (end == std::string_view::npos) throw FormatError(std::string("unterminated ") + what);
    std::string text(data_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return text;
  }
  int64_t Fixed64(const char* what) { return static_cast<int64_t>(DecodeFixed64(Take(8, what))); }
  int32_t Fixed32(const char* what) { return static_cast<int32_t>(DecodeFixed32(Take(4, what))); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

std::string Length64Block(Cursor& in, const char* what) {
  const int64_t size = in.Fixed64(what);
  // A negative size is rejected before the cast, and a size beyond the remaining bytes fails in
  // Take before any copy is made.
  if (size < 0) throw FormatError(std::string("negative size of ") + what);
  return std::string(in.Take(static_cast<size_t>(size), what));
}

// One value of the component streaming format, as read.
struct Value {
  uint8_t tag = 0;
  int64_t integer = 0;
  std::string text;  // printable form
};

class FilerReader {
 public:
  explicit FilerReader(Cursor& in) : in_(in) {}

  std::string ShortString() {
    // There is one length byte, so the text is at most 255 bytes.
    const uint8_t n = in_.Byte("short string");
    return std::string(in_.Take(n, "short string"));
  }

  Value Read() {
    Value v;
    // The tag byte selects the payload; numbers and booleans fill integer, and every case fills
    // text with a printable form.
    v.tag = in_.Byte("value tag");
    switch (v.tag) {
      case kTagInt8:
        v.integer = static_cast<int8_t>(in_.Byte("integer"));
        v.text = std::to_string(v.integer);
        break;
      case kTagInt16:
        v.integer = static_cast<int16_t>(DecodeFixed16(in_.Take(2, "integer")));
        v.text = std::to_string(v.integer);
        break;
      case kTagInt32:
        v.integer = in_.Fixed32("integer");
        v.text = std::to_string(v.integer);
        break;
      case kTagFalse:
      case kTagTrue:
        v.integer = v.tag == kTagTrue;
        v.text = v.integer ? "True" : "False";
        break;
      case kTagString:
        // String and LString bytes are ANSI and are converted by Printable, while a UTF-8 string
        // only has its controls escaped.
        v.text = Quoted(Printable(ShortString()));
        break;
      case kTagLString: {
        const auto n = static_cast<uint32_t>(in_.Fixed32("string length"));
        v.text = Quoted(Printable(in_.Take(n, "string")));
        break;
      }
      case kTagUtf8String: {
        const auto n = static_cast<uint32_t>(in_.Fixed32("string length"));
        v.text = Quoted(EscapeControls(in_.Take(n, "string"))) + " (UTF-8)";
        break;
      }
      case kTagIdent:
        v.text = ShortString();
        break;
      case kTagSet: {
        std::string members;
        // Members are short strings read up to an empty one, so an empty set prints as [].
        for (std::string member = ShortString(); !member.empty(); member = ShortString()) {
          if (!members.empty()) members += ", ";
          members += member;
        }
        v.text = '[' + members + ']';
        break;
      }
      default:
        // pos() - 1 is the offset of the tag byte just read.
        throw FormatError("unknown value tag " + std::to_string(v.tag) + " at byte " +
                          std::to_string(in_.pos() - 1));
    }
    return v;
  }

  // A component block; returns the value of its HasGraphic property (false without one).
  bool Component(std::vector<std::string>* lines) {
    // The block holds TPF0, the class name and the component name, then property name and value
    // pairs up to an empty name, then a zero byte that closes the child list.
    if (in_.Take(4, "component signature") != "TPF0") throw FormatError("missing TPF0");
    const std::string class_name = ShortString();
    const std::string name = ShortString();
    lines->push_back("  " + class_name + (name.empty() ? "" : " " + name));
    bool has_graphic = false;
    for (std::string path = ShortString(); !path.empty(); path = ShortString()) {
      const Value v = Read();
      if (path == "HasGraphic") has_graphic = v.tag == kTagTrue;
      lines->push_back("    " + path + " = " + v.text);
    }
    if (in_.Byte("end of children") != 0) throw FormatError("child components are not expected");
    return has_graphic;
  }

 private:
  static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
  Cursor& in_;
};

// The caller has already matched the header. Six grid record values follow it, then cell records
// of row, column, text and HasProp until the image ends.
std::vector<std::string> DescribeSignature(std::string_view image) {
  Cursor in(image);
  in.Take(kSignatureHeader.size(), "header");
  FilerReader filer(in);
  std::vector<std::string> lines{"signature form QVLTRA 6.00"};
  const char* const kRecord[] = {"ColCount",   "RowCount", "ColWidths",
                                 "RowHeights", "FullGrid", "ID"};
  std::string record = "grid";
  for (const char* field : kRecord) record += std::string(" ") + field + "=" + filer.Read().text;
  lines.push_back(record);
  while (!in.AtEnd()) {
    const Value row = filer.Read();
    const Value col = filer.Read();
    const Value text = filer.Read();
    const Value has_prop = filer.Read();
    lines.push_back("cell col " + col.text + " row " + row.text + " text " + text.text +
                    " HasProp=" + has_prop.text);
    // A true HasProp is followed by the properties component, and when that component's HasGraphic
    // is true, by a second component.
    if (has_prop.tag == kTagTrue && filer.Component(&lines)) filer.Component(&lines);
  }
  return lines;
}

// Every image is accepted: an empty one gives only the first line, and "a", CR LF, "b" gives the
// lines a and b, the second marked as lacking CR LF.
std::vector<std::string> DescribeText(std::string_view image) {
  std::vector<std::string> lines{"text form"};
  while (!image.empty()) {
    const size_t end = image.find("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(Printable(image) + "   (no CR LF at the end)");
      break;
    }
    lines.push_back(Printable(image.substr(0, end)));
    image.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace

std::string Printable(std::string_view ansi) {
  return EscapeControls(platform::AnsiToUtf8Lossy(ansi));
}

ProjectTree ParseProjectIndex(std::string_view bytes) {
  Cursor in(bytes);
  auto counted = [&in](const char* what) {
    const uint32_t n = static_cast<uint32_t>(in.Fixed32(what));
    return std::string(in.Take(n, what));
  };
  // Counts are checked against what is left (every entry takes bytes), so that a wild count
  // cannot make the reader reserve memory it will never fill.
  auto count = [&in, &bytes](const char* what) {
    const auto n = static_cast<uint32_t>(in.Fixed32(what));
    // With 20 bytes left, a count of 1000 throws at once instead of failing after many reads.
    if (n > bytes.size() - in.pos()) throw FormatError(std::string("impossible ") + what);
    return n;
  };
  ProjectTree tree;
  tree.HeadValue = in.Fixed32("head value");
  for (uint32_t f = count("folder count"); f > 0; --f) {
    FolderEntry& folder = tree.Folders.emplace_back();
    folder.FolderName = counted("folder name");
    folder.Text1 = counted("folder text 1");
    folder.Value64 = in.Fixed64("folder value");
    folder.Number1 = in.Fixed32("folder number 1");
    folder.Number2 = in.Fixed32("folder number 2");
    folder.Text2 = counted("folder text 2");
    for (uint32_t e = count("file count"); e > 0; --e) {
      FileEntry& file = folder.Files.emplace_back();
      file.FileName = counted("file name");
      file.RefName = counted("reference name");
      file.Caption = counted("caption");
      // Each file entry must carry exactly kFileAttrs counted attributes.
      if (in.Fixed32("attribute count") != static_cast<int32_t>(kFileAttrs)) {
        throw FormatError("attribute count is not 9");
      }
      for (std::string& attr : file.Attrs) attr = counted("attribute");
      file.Flag = in.Byte("flag");
      file.Number = in.Fixed32("file number");
    }
  }
  // Trailing bytes are an error, so the whole input must be one index.
  if (!in.AtEnd()) throw FormatError("bytes after the last folder entry");
  return tree;
}

TempFileContents ParseTempFile(std::string_view bytes) {
  Cursor in(bytes);
  TempFileContents contents;
  // The strings come first, each ending at a zero byte; the two blocks then follow with their
  // 64-bit sizes, and nothing may come after them.
  for (std::string& s : contents.strings) s = in.ZeroTerminated("entry string");
  contents.directory = Length64Block(in, "directory");
  contents.grid_data = Length64Block(in, "grid data");
  if (!in.AtEnd()) throw FormatError("bytes after the grid data");
  return contents;
}

std::vector<DirectoryEntry> ParseDirectory(std::string_view directory) {
  Cursor in(directory);
  std::vector<DirectoryEntry> entries;
  // Entries are read back to back until the directory ends; a partial last entry throws, and an
  // empty directory gives no entries.
  while (!in.AtEnd()) {
    DirectoryEntry e;
    e.name = in.ZeroTerminated("entry name");
    e.offset = in.Fixed64("entry offset");
    e.length = in.Fixed64("entry length");
    e.left_col = in.Fixed32("left column");
    e.current_col = in.Fixed32("current column");
    e.current_row = in.Fixed32("current row");
    e.top_row = in.Fixed32("top row");
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<std::string> DescribeGridImage(std::string_view image) {
  // substr clamps, so an image shorter than the header is compared whole and falls to the text
  // form; only the signature form can throw.
  if (image.substr(0, kSignatureHeader.size()) == kSignatureHeader) {
    return DescribeSignature(image);
  }
  return DescribeText(image);
}

std::vector<std::string> DescribeTempFile(std::string_view bytes) {
  const TempFileContents file = ParseTempFile(bytes);
  std::vector<std::string> lines;
  char buffer[512];
  for (size_t i = 0; i < file.strings.size(); ++i) {
    // Labels are left-aligned in 15 columns before the opening quote.
    std::snprintf(buffer, sizeof buffer, "  %-15s \"", kStringNames[i]);
    lines.push_back(buffer + Printable(file.strings[i]) + "\"");
  }
  std::snprintf(buffer, sizeof buffer, "directory: %zu bytes", file.directory.size());
  lines.emplace_back(buffer);
  std::snprintf(buffer, sizeof buffer, "grid data: %zu bytes", file.grid_data.size());
  lines.emplace_back(buffer);
  const std::vector<DirectoryEntry> entries = ParseDirectory(file.directory);
  for (size_t i = 0; i < entries.size(); ++i) {
    const DirectoryEntry& e = entries[i];
    lines.emplace_back();
    // The buffer starts with the quote that closes the entry name, which is placed in front of it
    // below.
    std::snprintf(buffer, sizeof buffer,
                  "\": offset %lld, length %lld, left col %d, current cell (%d, %d), top row %d",
                  static_cast<long long>(e.offset), static_cast<long long>(e.length), e.left_col,
                  e.current_col, e.current_row, e.top_row);
    lines.push_back("entry " + std::to_string(i) + " \"" + Printable(e.name) + buffer);
    // An empty image gets only its entry line.
    if (e.length == 0) continue;
    // Both values are non-negative here, so the unsigned sum cannot wrap; an offset of 10 and a
    // length of 5 over 12 bytes of grid data lie outside.
    if (e.offset < 0 || e.length < 0 ||
        static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.length) > file.grid_data.size()) {
      lines.emplace_back("  image outside the grid data");
      continue;
    }
    const std::string_view image =
        std::string_view(file.grid_data)
            .substr(static_cast<size_t>(e.offset), static_cast<size_t>(e.length));
    // Only an unreadable image is caught here, so one entry cannot stop the rest; errors in the
    // file or in the directory itself propagate.
    try {
      for (const std::string& line : DescribeGridImage(image)) lines.push_back("  " + line);
    } catch (const FormatError& error) {
      lines.push_back(std::string("  image not readable: ") + error.what());
    }
  }
  return lines;
}

}  // namespace qv::gridmove
