// Writer of the component streaming format's values and component blocks onto a byte sink.
//
// Values carry a one-byte tag: small integers take the shortest of 1, 2 or 4 bytes; strings
// with a byte of 80h or more are converted from CP936 and stored as UTF-8; identifiers
// "True" and "False" become the Boolean tags. A component block is "TPF0", the class name,
// an empty component name, the properties (path, value) and two zero bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::gridmove {

// The value tags of the format.
enum FilerTag : uint8_t {
  kTagNull = 0x00,
  kTagInt8 = 0x02,
  kTagInt16 = 0x03,
  kTagInt32 = 0x04,
  kTagString = 0x06,
  kTagIdent = 0x07,
  kTagFalse = 0x08,
  kTagTrue = 0x09,
  kTagSet = 0x0B,
  kTagLString = 0x0C,
  kTagUtf8String = 0x14,
};

class FilerWriter {
 public:
  explicit FilerWriter(std::string* sink) : sink_(sink) {}

  void WriteInteger(int32_t value);
  void WriteBoolean(bool value);
  // ANSI text. Throws platform::CodePageError when it is not valid CP936.
  void WriteString(std::string_view ansi);
  void WriteIdent(std::string_view name);
  void WriteSet(std::span<const std::string_view> members);
  // A colour: its standard identifier when it has one, else the integer.
  void WriteColor(int32_t color);

  void BeginComponent(std::string_view class_name);
  // The path of the next property; its value follows with one of the Write calls.
  void Property(std::string_view path) { WriteShortString(path); }
  void EndComponent();

 private:
  // A length byte and up to 255 bytes; throws std::length_error beyond.
  void WriteShortString(std::string_view text);

  std::string* sink_;
};

// The standard identifier of a colour ("clBlack", "clNone", ...), or empty when it has none.
std::string_view ColorIdent(int32_t color);

}  // namespace qv::gridmove
