#include "platform/shown_text.h"

#include <cstdio>

#include "platform/code_page.h"

namespace qv::platform {
namespace {

std::string CodePoint(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "<U+%04X>", static_cast<unsigned>(c));
  return buffer;
}

// One character in UTF-16 as itself when it has an ANSI form, else as its code point.
void AppendCharacter(std::u16string_view units, char32_t c, std::string* out) {
  try {
    *out += Utf16ToAnsi(units);
  } catch (const CodePageError&) {
    *out += CodePoint(c);
  }
}

// The length of the UTF-8 sequence that a lead byte starts (0 for a byte that starts none).
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string Utf8ShownAsAnsi(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = SequenceLength(static_cast<unsigned char>(bytes[i]));
    if (length != 0 && i + length <= bytes.size()) {
      try {
        // The strict conversion judges overlong forms, surrogates and missing trail bytes.
        const std::u16string units = Utf8ToUtf16(bytes.substr(i, length));
        char32_t c = units[0];
        if (units.size() == 2) c = 0x10000 + ((c - 0xD800) << 10) + (units[1] - 0xDC00);
        AppendCharacter(units, c, &out);
        i += length;
        continue;
      } catch (const CodePageError&) {
      }
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "<0x%02X>", static_cast<unsigned char>(bytes[i]));
    out += buffer;
    ++i;
  }
  return out;
}

std::string Utf16ShownAsAnsi(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char16_t u = text[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool paired =
        high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (paired) {
      const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendCharacter(text.substr(i, 2), c, &out);
      i += 2;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += CodePoint(u);  // a lone surrogate is no character
      ++i;
    } else {
      AppendCharacter(text.substr(i, 1), u, &out);
      ++i;
    }
  }
  return out;
}

}  // namespace qv::platform
