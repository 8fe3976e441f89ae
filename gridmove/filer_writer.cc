/*
 * Encodes typed values of a component streaming format onto a caller-owned string. Every value is
 * a one-byte tag followed by the shortest payload that holds it. A component block is opened by
 * BeginComponent, filled with Property path/value pairs and closed by EndComponent. Colours are
 * written by name when they match the table of standard colours, otherwise as integers. Bytes are
 * only ever appended, so the image grows in call order.
 */
#include "gridmove/filer_writer.h"

#include <algorithm>
#include <stdexcept>

#include "gridmove/coding.h"
#include "platform/code_page.h"

namespace qv::gridmove {
namespace {

struct NamedColor {
  int32_t value;
  std::string_view name;
};

// ColorIdent searches this front to back. Each value appears once, so the order of entries does
// not change any result.
constexpr NamedColor kNamedColors[] = {
    {0x000000, "clBlack"},     {0x000080, "clMaroon"},     {0x008000, "clGreen"},
    {0x008080, "clOlive"},     {0x800000, "clNavy"},       {0x800080, "clPurple"},
    {0x808000, "clTeal"},      {0x808080, "clGray"},       {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},       {0x00FF00, "clLime"},       {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},      {0xFF00FF, "clFuchsia"},    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},     {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},     {0xA4A0A0, "clMedGray"},    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

// Empty text counts as plain, so an empty string takes the short-string path.
bool IsPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view ColorIdent(int32_t color) {
  for (const NamedColor& c : kNamedColors) {
    if (c.value == color) return c.name;
  }
  return {};
}

void FilerWriter::WriteInteger(int32_t value) {
  // Picks the smallest width that holds the value: -5 is a tag and one byte, 200 is a tag and the
  // two little-endian bytes C8 00, and 70000 is a tag and four bytes.
  if (value >= -128 && value <= 127) {
    sink_->push_back(static_cast<char>(kTagInt8));
    sink_->push_back(static_cast<char>(static_cast<int8_t>(value)));
  } else if (value >= -32768 && value <= 32767) {
    sink_->push_back(static_cast<char>(kTagInt16));
    PutFixed16(sink_, static_cast<uint16_t>(static_cast<int16_t>(value)));
  } else {
    sink_->push_back(static_cast<char>(kTagInt32));
    PutFixed32(sink_, static_cast<uint32_t>(value));
  }
}

void FilerWriter::WriteBoolean(bool value) {
  sink_->push_back(static_cast<char>(value ? kTagTrue : kTagFalse));
}

void FilerWriter::WriteString(std::string_view ansi) {
  // Any byte of 80h or more sends the whole text through the UTF-8 path with a 32-bit length,
  // whatever its size. A conversion error throws before the tag is written, so the sink is left as
  // it was.
  if (!IsPlainAscii(ansi)) {
    const std::string utf8 = platform::AnsiToUtf8(ansi);
    if (utf8.size() > UINT32_MAX) throw std::length_error("string value too long");
    sink_->push_back(static_cast<char>(kTagUtf8String));
    PutFixed32(sink_, static_cast<uint32_t>(utf8.size()));
    sink_->append(utf8);
  } else if (ansi.size() < 256) {
    sink_->push_back(static_cast<char>(kTagString));
    WriteShortString(ansi);
  } else {
    if (ansi.size() > UINT32_MAX) throw std::length_error("string value too long");
    sink_->push_back(static_cast<char>(kTagLString));
    PutFixed32(sink_, static_cast<uint32_t>(ansi.size()));
    sink_->append(ansi);
  }
}

void FilerWriter::WriteIdent(std::string_view name) {
  // Only the exact names True and False are mapped. Any other identifier, including an empty one,
  // goes out as a short string and throws beyond 255 bytes.
  if (name == "False" || name == "True") {
    WriteBoolean(name == "True");
    return;
  }
  sink_->push_back(static_cast<char>(kTagIdent));
  WriteShortString(name);
}

void FilerWriter::WriteSet(std::span<const std::string_view> members) {
  sink_->push_back(static_cast<char>(kTagSet));
  // The zero-length entry written after the members ends the set. With no members, the output is
  // just the tag and that terminator.
  for (std::string_view m : members) WriteShortString(m);
  WriteShortString("");
}

void FilerWriter::WriteColor(int32_t color) {
  const std::string_view ident = ColorIdent(color);
  if (ident.empty()) {
    WriteInteger(color);
  } else {
    WriteIdent(ident);
  }
}

void FilerWriter::BeginComponent(std::string_view class_name) {
  // The block starts with a fixed four-byte signature, then the class name and an empty component
  // name, before the first property path.
  sink_->append("TPF0");
  WriteShortString(class_name);
  WriteShortString("");
}

void FilerWriter::EndComponent() {
  sink_->push_back(static_cast<char>(kTagNull));  // end of properties
  sink_->push_back(static_cast<char>(kTagNull));  // end of the (empty) child list
}

void FilerWriter::WriteShortString(std::string_view text) {
  // The length check comes before any byte is appended, so a throw leaves the sink unchanged.
  if (text.size() > 255) throw std::length_error("short string longer than 255 bytes");
  sink_->push_back(static_cast<char>(text.size()));
  sink_->append(text);
}

}  // namespace qv::gridmove
