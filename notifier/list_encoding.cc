// libxml2 converts a document in chunks: a handler gets as much input as there is and a buffer
// of limited room, and reports how much of each it used. A chunk is cut after the last whole
// character that surely fits; a character cut by the input's end is left for the next call. A character without a form in the target stops the conversion just before it, with
// what came before it written and counted: libxml2 reports it there on input, and on output
// writes it as a character reference and goes on.
#include "notifier/list_encoding.h"

#include <libxml/encoding.h>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ansi_chars.h"
#include "platform/code_page.h"

namespace qv::notifier {
namespace {

constexpr int kLackOfRoom = -1;
constexpr int kCannotConvert = -2;

// How a text of one encoding is cut into characters: the length of the character at text[at]
// (0 when the text ends inside it), and the most bytes that character can become.
struct CharWalk {
  size_t (*length)(std::string_view text, size_t at);
  size_t (*most_written)(std::string_view text, size_t at);
  std::string (*convert)(std::string_view text);
};

// CP936: a lead byte takes the next byte with it; a character becomes at most 3 UTF-8 bytes,
// an ASCII one exactly 1.
size_t AnsiCharLength(std::string_view text, size_t at) {
  if (platform::IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 == text.size()) {
    return 0;
  }
  return platform::CharLength(text, at);
}
size_t AnsiCharMostWritten(std::string_view text, size_t at) {
  return static_cast<unsigned char>(text[at]) < 0x80 ? 1 : 3;
}

// UTF-8: the first byte says the length; a byte that starts no character counts as one (the
// conversion refuses it). A character never becomes more CP936 bytes than it has.
size_t Utf8CharLength(std::string_view text, size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  const size_t length = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 && b < 0xF0 ? 3
                        : b >= 0xC0 && b < 0xE0 ? 2 : 1;
  return at + length <= text.size() ? length : 0;
}
size_t Utf8CharMostWritten(std::string_view text, size_t at) { return Utf8CharLength(text, at); }

constexpr CharWalk kFromAnsi = {AnsiCharLength, AnsiCharMostWritten,
                                [](std::string_view t) { return platform::AnsiToUtf8(t); }};
constexpr CharWalk kFromUtf8 = {Utf8CharLength, Utf8CharMostWritten,
                                [](std::string_view t) { return platform::Utf8ToAnsi(t); }};

// Converts the longest run of whole characters of in[0, *inlen) whose converted form surely
// fits into out[0, *outlen). Sets *inlen and *outlen to the bytes used and written.
int ConvertChunk(const CharWalk& walk, unsigned char* out, int* outlen, const unsigned char* in,
                 int* inlen) {
  if (outlen == nullptr || inlen == nullptr) return kCannotConvert;
  if (in == nullptr || out == nullptr || *inlen <= 0) {
    *inlen = 0;
    *outlen = 0;
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(in), static_cast<size_t>(*inlen));
  const size_t room = static_cast<size_t>(*outlen > 0 ? *outlen : 0);
  size_t end = 0;
  size_t most = 0;
  while (end < text.size()) {
    const size_t length = walk.length(text, end);
    if (length == 0 || most + walk.most_written(text, end) > room) break;
    most += walk.most_written(text, end);
    end += length;
  }
  if (end == 0 && walk.length(text, 0) != 0) {
    *inlen = 0;
    *outlen = 0;
    return kLackOfRoom;
  }
  size_t used = 0;
  std::string converted;
  int result = 0;
  try {
    converted = walk.convert(text.substr(0, end));
    used = end;
  } catch (const platform::CodePageError&) {
    // Character by character up to the one that has no form in the target.
    result = kCannotConvert;
    while (used < end) {
      const size_t length = walk.length(text, used);
      try {
        converted += walk.convert(text.substr(used, length));
      } catch (const platform::CodePageError&) {
        break;
      }
      used += length;
    }
  }
  std::memcpy(out, converted.data(), converted.size());
  *inlen = static_cast<int>(used);
  *outlen = static_cast<int>(converted.size());
  return result == 0 ? *outlen : result;
}

int AnsiToUtf8Chunk(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return ConvertChunk(kFromAnsi, out, outlen, in, inlen);
}

int Utf8ToAnsiChunk(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return ConvertChunk(kFromUtf8, out, outlen, in, inlen);
}

}  // namespace

void RegisterListEncoding() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // libxml2 keeps the handler (in its table of registered handlers) for the whole process.
    xmlNewCharEncodingHandler("GB2312", AnsiToUtf8Chunk, Utf8ToAnsiChunk);
    xmlAddEncodingAlias("GB2312", "GBK");
    xmlAddEncodingAlias("GB2312", "CP936");
  });
}

}  // namespace qv::notifier
