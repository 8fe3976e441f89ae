// Well-formed text converted through remembered answers of the C library's converter.
#include "platform/code_page_fast.h"

#include <errno.h>
#include <iconv.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/code_page_user_area.h"

namespace qv::platform {
namespace {

// A character the tables cannot vouch for: the caller goes to the converter.
constexpr int32_t kRefused = -1;
// A CP936 byte that only starts a double-byte code.
constexpr int32_t kLead = -2;

// Asks the converter for one short text; true when it converted all of it into `out`.
bool AskConverter(iconv_t cd, const char* in, size_t in_len, std::string* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[16];
  char* in_ptr = const_cast<char*>(in);
  size_t in_left = in_len;
  char* out_ptr = buffer;
  size_t out_left = sizeof buffer;
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1) ||
      in_left != 0 ||
      iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
    return false;
  }
  out->assign(buffer, sizeof buffer - out_left);
  return true;
}

bool IsSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Asks the converter about `count` units of `width` bytes each, as AskConverter would ask
// about each alone, but in one call per run of units it accepts: `answer(i, bytes, size)`
// receives each accepted unit's converted bytes, told apart by `length_of` (the length of the
// converted form starting with that byte); a refused unit gets no answer. False when the
// answers cannot be told apart that way; the caller then asks unit by unit.
template <typename LengthOf, typename Answer>
bool AskConverterInRuns(iconv_t cd, const char* in, size_t count, size_t width,
                        LengthOf length_of, Answer answer) {
  char buffer[2048];
  size_t at = 0;
  while (at < count) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in_ptr = const_cast<char*>(in + at * width);
    const size_t in_size = (count - at) * width;
    size_t in_left = in_size;
    char* out_ptr = buffer;
    size_t out_left = sizeof buffer;
    const bool stopped =
        iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1);
    if (stopped && errno != EILSEQ) return false;
    if ((in_size - in_left) % width != 0) return false;
    const size_t converted = (in_size - in_left) / width;
    const char* o = buffer;
    for (size_t k = 0; k < converted; ++k) {
      const size_t size = o < out_ptr ? length_of(static_cast<uint8_t>(*o)) : 0;
      if (size == 0 || size > static_cast<size_t>(out_ptr - o)) return false;
      answer(at + k, o, size);
      o += size;
    }
    if (o != out_ptr) return false;
    at += converted + (stopped ? 1 : 0);  // past the refused unit
  }
  return true;
}

// The converter's answers for CP936, per character. Single bytes are asked when the tables are
// made; the codes of one lead byte and the characters of one block of 256 on first use, under
// a lock, and published whole so readers need no lock.
class AnsiTables {
 public:
  static AnsiTables& Get() {
    // Never destroyed: conversions may still run while the process ends.
    static AnsiTables* tables = new AnsiTables();
    return *tables;
  }

  // The character of a single byte, kLead or kRefused.
  int32_t Single(uint8_t byte) const { return single_[byte]; }
  // True when every byte below 0x80 stands for the character of that number.
  bool ascii_is_ascii() const { return ascii_is_ascii_; }

  // The character of a double-byte code, or kRefused.
  int32_t Pair(uint8_t lead, uint8_t trail) {
    const int32_t* row = rows_[lead].load(std::memory_order_acquire);
    if (row == nullptr) row = Fill(rows_, lead, &AnsiTables::FillRow);
    return row[trail];
  }

  // The UTF-8 form of a double-byte code: its bytes (the first one lowest) with their count in
  // the top byte, or 0 when the code needs the character-by-character way.
  int32_t Utf8Pair(uint8_t lead, uint8_t trail) {
    const int32_t* row = utf8_rows_[lead].load(std::memory_order_acquire);
    if (row == nullptr) {
      Pair(lead, 0);  // the row of characters it is made from
      row = Fill(utf8_rows_, lead, &AnsiTables::FillUtf8Row);
    }
    return row[trail];
  }

  // The CP936 bytes of a character below U+10000: the byte count in bits 16 and up, the bytes
  // below (the first one high); kRefused when it has no form.
  int32_t Code(char16_t ch) {
    const int32_t* block = blocks_[ch >> 8].load(std::memory_order_acquire);
    if (block == nullptr) block = Fill(blocks_, ch >> 8, &AnsiTables::FillBlock);
    return block[ch & 0xFF];
  }

  // True when the character has a CP936 form that reads back as the character itself (false
  // for the characters these tables leave to the converter or to the caller's own mapping).
  bool SameThroughAnsi(char32_t ch) {
    if (ch >= 0x10000) return false;
    const auto c = static_cast<char16_t>(ch);
    if (KnownSame(c)) return true;
    // Worked out per character on first use, from tables that take the lock themselves;
    // threads that race find the same answer. One bit per character keeps the look-up within
    // the processor's nearest cache.
    const uint64_t bit = uint64_t{1} << (c & 0x3F);
    if ((known_[c >> 6].load(std::memory_order_acquire) & bit) != 0) return false;
    const bool same = ReadsBackAsItself(c);
    if (same) same_[c >> 6].fetch_or(bit, std::memory_order_relaxed);
    known_[c >> 6].fetch_or(bit, std::memory_order_release);
    return same;
  }

  // The character that the CP936 form of a character below U+10000 reads back as; kRefused
  // when it has no form (or its form reads back as nothing these tables know).
  int32_t ReadBack(char16_t ch) {
    const int32_t code = Code(ch);
    if (code == kRefused) return kRefused;
    return code >> 16 == 2 ? Pair(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code))
                           : Single(static_cast<uint8_t>(code));
  }

  // True when the character is known to read back as itself.
  bool KnownSame(char16_t ch) const {
    return (same_[ch >> 6].load(std::memory_order_relaxed) >> (ch & 0x3F) & 1) != 0;
  }

 private:
  using Table = std::array<std::atomic<const int32_t*>, 256>;

  AnsiTables() {
    to_unicode_ = iconv_open(ConverterName(TextEncoding::kUtf16), ConverterName(TextEncoding::kAnsi));
    from_unicode_ =
        iconv_open(ConverterName(TextEncoding::kAnsi), ConverterName(TextEncoding::kUtf16));
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      single_[b] = kRefused;
      if (!Open()) continue;
      std::string wide;
      if (AskConverter(to_unicode_, &byte, 1, &wide)) {
        single_[b] = Character(wide);
      } else if (errno == EINVAL) {
        single_[b] = kLead;  // incomplete: a code needs the next byte
      }
    }
    ascii_is_ascii_ = true;
    for (int b = 0; b < 0x80; ++b) ascii_is_ascii_ = ascii_is_ascii_ && single_[b] == b;
  }

  bool Open() const {
    return to_unicode_ != reinterpret_cast<iconv_t>(-1) &&
           from_unicode_ != reinterpret_cast<iconv_t>(-1);
  }

  // The one character of a converter's UTF-16 answer, or kRefused.
  static int32_t Character(const std::string& wide) {
    if (wide.size() != 2) return kRefused;
    const uint32_t unit = static_cast<uint8_t>(wide[0]) | static_cast<uint8_t>(wide[1]) << 8;
    return IsSurrogate(unit) ? kRefused : static_cast<int32_t>(unit);
  }

  const int32_t* Fill(Table& table, size_t at, void (AnsiTables::*fill)(size_t, int32_t*)) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t* entries = table[at].load(std::memory_order_relaxed);
    if (entries != nullptr) return entries;
    owned_.emplace_back(new int32_t[256]);
    int32_t* made = owned_.back().get();
    for (int i = 0; i < 256; ++i) made[i] = kRefused;
    if (Open()) (this->*fill)(at, made);
    table[at].store(made, std::memory_order_release);
    return made;
  }

  // The user-defined codes stay refused here: the caller maps them itself.
  void FillRow(size_t lead, int32_t* row) {
    if (single_[lead] != kLead) return;
    char codes[512];
    for (int trail = 0; trail < 256; ++trail) {
      codes[2 * trail] = static_cast<char>(lead);
      codes[2 * trail + 1] = static_cast<char>(trail);
    }
    const bool asked = AskConverterInRuns(
        to_unicode_, codes, 256, 2, [](uint8_t) { return size_t{2}; },
        [&](size_t trail, const char* wide, size_t size) {
          row[trail] = Character(std::string(wide, size));
        });
    for (int trail = 0; trail < 256; ++trail) {
      char16_t user;
      if (UserAreaToUnicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), &user)) {
        row[trail] = kRefused;
      }
    }
    if (asked) return;
    for (int trail = 0; trail < 256; ++trail) {
      row[trail] = kRefused;
      char16_t user;
      if (UserAreaToUnicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), &user)) {
        continue;
      }
      const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      std::string wide;
      if (AskConverter(to_unicode_, code, 2, &wide)) row[trail] = Character(wide);
    }
  }

  void FillUtf8Row(size_t lead, int32_t* row) {
    for (int i = 0; i < 256; ++i) row[i] = 0;
    if (lead < 0x81 || lead == 0xFF) return;  // not a lead byte where codes are read in pairs
    const int32_t* chars = rows_[lead].load(std::memory_order_acquire);
    for (int trail = 0; trail < 256; ++trail) {
      const int32_t ch = chars[trail];
      if (ch < 0x80 || ch >= 0x10000) continue;
      if (ch < 0x800) {
        row[trail] = 2 << 24 | (0x80 | (ch & 0x3F)) << 8 | (0xC0 | ch >> 6);
      } else {
        row[trail] = 3 << 24 | (0x80 | (ch & 0x3F)) << 16 | (0x80 | (ch >> 6 & 0x3F)) << 8 |
                     (0xE0 | ch >> 12);
      }
    }
  }

  void FillBlock(size_t high, int32_t* block) {
    if (IsSurrogate(static_cast<uint32_t>(high << 8))) return;
    char units[512];
    for (int low = 0; low < 256; ++low) {
      units[2 * low] = static_cast<char>(low);
      units[2 * low + 1] = static_cast<char>(high);
    }
    // A CP936 code is two bytes when its first byte is a lead byte, else one.
    auto code_length = [this](uint8_t first) { return size_t{single_[first] == kLead ? 2u : 1u}; };
    if (AskConverterInRuns(from_unicode_, units, 256, 2, code_length,
                           [&](size_t low, const char* ansi, size_t size) {
                             int32_t bytes = 0;
                             for (size_t i = 0; i < size; ++i) {
                               bytes = bytes << 8 | static_cast<uint8_t>(ansi[i]);
                             }
                             block[low] = static_cast<int32_t>(size) << 16 | bytes;
                           })) {
      return;
    }
    for (int low = 0; low < 256; ++low) {
      block[low] = kRefused;
      const uint32_t ch = static_cast<uint32_t>(high << 8 | low);
      if (IsSurrogate(ch)) continue;
      const char unit[2] = {static_cast<char>(low), static_cast<char>(high)};
      std::string ansi;
      if (!AskConverter(from_unicode_, unit, 2, &ansi) || ansi.empty() || ansi.size() > 2) {
        continue;
      }
      int32_t bytes = 0;
      for (char c : ansi) bytes = bytes << 8 | static_cast<uint8_t>(c);
      block[low] = static_cast<int32_t>(ansi.size()) << 16 | bytes;
    }
  }

  bool ReadsBackAsItself(char16_t ch) {
    if (IsSurrogate(ch) || (ch >= kUserAreaFirst && ch <= kUserAreaLast)) return false;
    return ReadBack(ch) == ch;
  }

  iconv_t to_unicode_, from_unicode_;  // used under mutex_ only
  std::array<int32_t, 256> single_;
  bool ascii_is_ascii_;
  Table rows_{};    // by lead byte
  Table utf8_rows_{};  // by lead byte
  Table blocks_{};  // by the high byte of a character
  // Per character: whether it reads back as itself, and whether that has been worked out.
  std::array<std::atomic<uint64_t>, 0x10000 / 64> same_{}, known_{};
  std::mutex mutex_;
  std::vector<std::unique_ptr<int32_t[]>> owned_;
};

// Reading one character at `*at` from each encoding; kRefused for anything malformed (the
// converter then reports it).
struct Input {
  const uint8_t* p;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
};

[[gnu::always_inline]] inline int32_t NextUtf8(Input& in) {
  const uint8_t b0 = in.p[in.at];
  if (b0 < 0x80) {
    ++in.at;
    return b0;
  }
  // Most text here is Chinese: three bytes from U+1000 up, short of the surrogates.
  if (b0 >= 0xE1 && b0 <= 0xEC && in.size - in.at >= 3) {
    const uint8_t b1 = in.p[in.at + 1];
    const uint8_t b2 = in.p[in.at + 2];
    if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      in.at += 3;
      return (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
    }
    return kRefused;
  }
  // Lead byte: the sequence's length and the range of its second byte (which excludes
  // overlong forms, surrogates and anything above U+10FFFF).
  size_t length;
  uint8_t low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return kRefused;
  }
  if (in.size - in.at < length) return kRefused;
  const uint8_t b1 = in.p[in.at + 1];
  if (b1 < low || b1 > high) return kRefused;
  int32_t ch = b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const uint8_t b = in.p[in.at + k];
    if ((b & 0xC0) != 0x80) return kRefused;
    ch = ch << 6 | (b & 0x3F);
  }
  in.at += length;
  return ch;
}

// The character of U+1000 to U+CFFF (where Chinese text lies, short of the user-defined
// characters) whose three UTF-8 bytes start at `p`, of `left` bytes; -1 for anything else,
// which the full reading decides.
[[gnu::always_inline]] inline int32_t ThreeByteUtf8(const uint8_t* p, size_t left) {
  if (static_cast<uint8_t>(p[0] - 0xE1) > 0xEC - 0xE1 || left < 3 ||
      ((p[1] ^ 0x80) | (p[2] ^ 0x80)) >= 0x40) {
    return -1;
  }
  return (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
}

// One character of UTF-8 text at `p`, which moves past it: U+1000 to U+CFFF the short way,
// the rest as NextUtf8 reads it; kRefused when it is malformed.
[[gnu::always_inline]] inline int32_t ReadUtf8(const uint8_t*& p, const uint8_t* end) {
  const int32_t three = ThreeByteUtf8(p, static_cast<size_t>(end - p));
  if (three >= 0) {
    p += 3;
    return three;
  }
  Input in{p, static_cast<size_t>(end - p)};
  const int32_t ch = NextUtf8(in);
  if (ch >= 0) p += in.at;
  return ch;
}

[[gnu::always_inline]] inline int32_t NextUtf16(Input& in) {
  if (in.size - in.at < 2) return kRefused;
  const uint32_t unit = in.p[in.at] | in.p[in.at + 1] << 8;
  if (!IsSurrogate(unit)) {
    in.at += 2;
    return static_cast<int32_t>(unit);
  }
  if (unit >= 0xDC00 || in.size - in.at < 4) return kRefused;
  const uint32_t next = in.p[in.at + 2] | in.p[in.at + 3] << 8;
  if (next < 0xDC00 || next > 0xDFFF) return kRefused;
  in.at += 4;
  return static_cast<int32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
}

// The user-defined codes are left to the caller's own mapping; so is any byte where the
// caller's scan for them and the converter would pair bytes differently.
[[gnu::always_inline]] inline int32_t NextAnsi(AnsiTables& tables, Input& in) {
  const uint8_t b0 = in.p[in.at];
  const int32_t single = tables.Single(b0);
  const bool lead = b0 >= 0x81 && b0 != 0xFF;
  if (single != kLead) {
    if (single == kRefused || lead) return kRefused;
    ++in.at;
    return single;
  }
  if (!lead || in.size - in.at < 2) return kRefused;
  const int32_t ch = tables.Pair(b0, in.p[in.at + 1]);
  if (ch != kRefused) in.at += 2;
  return ch;
}

// Writing one character; false when the target has no form for it.
[[gnu::always_inline]] inline void PutUtf8(uint32_t ch, char*& out) {
  if (ch < 0x80) {
    *out++ = static_cast<char>(ch);
  } else if (ch < 0x800) {
    *out++ = static_cast<char>(0xC0 | ch >> 6);
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    *out++ = static_cast<char>(0xE0 | ch >> 12);
    *out++ = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | ch >> 18);
    *out++ = static_cast<char>(0x80 | (ch >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  }
}

[[gnu::always_inline]] inline void PutUnit(uint32_t unit, char*& out) {
  *out++ = static_cast<char>(unit & 0xFF);
  *out++ = static_cast<char>(unit >> 8);
}

[[gnu::always_inline]] inline void PutUtf16(uint32_t ch, char*& out) {
  if (ch < 0x10000) {
    PutUnit(ch, out);
  } else {
    PutUnit(0xD800 + ((ch - 0x10000) >> 10), out);
    PutUnit(0xDC00 + ((ch - 0x10000) & 0x3FF), out);
  }
}

[[gnu::always_inline]] inline bool PutAnsi(AnsiTables& tables, uint32_t ch, char*& out) {
  if (ch >= 0x10000 || (ch >= kUserAreaFirst && ch <= kUserAreaLast)) return false;
  const int32_t code = tables.Code(static_cast<char16_t>(ch));
  if (code == kRefused) return false;
  if (code >> 16 == 2) *out++ = static_cast<char>(code >> 8 & 0xFF);
  *out++ = static_cast<char>(code & 0xFF);
  return true;
}

// The length of the text's leading run of ASCII bytes, eight at a time.
size_t AsciiPrefix(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < text.size() && static_cast<uint8_t>(text[i]) < 0x80) ++i;
  return i;
}

// Where a conversion puts its bytes, with room for three per input byte: short texts, nearly
// all of them, are put together on the stack and copied out once at their size; longer ones
// straight into the result. The input's ASCII start is taken over first.
class Output {
 public:
  Output(std::string_view in, size_t ascii, std::string* out)
      : out_(out), on_stack_(in.size() <= sizeof stack_ / 3) {
    if (!on_stack_) out->resize(in.size() * 3);
    begin_ = on_stack_ ? stack_ : out->data();
    std::memcpy(begin_, in.data(), ascii);
    put = begin_ + ascii;
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Makes the result the bytes put.
  void Finish() {
    const auto size = static_cast<size_t>(put - begin_);
    if (on_stack_) {
      out_->clear();  // keeps the storage, which append fills without more ado than assign's
      out_->append(begin_, size);
    } else {
      out_->resize(size);
    }
  }

  char* put;

 private:
  std::string* out_;
  bool on_stack_;
  char stack_[512];
  char* begin_;
};

template <TextEncoding kFrom, TextEncoding kTo>
bool Transcode(std::string_view text, std::string* out) {
  AnsiTables* tables = kFrom == TextEncoding::kAnsi || kTo == TextEncoding::kAnsi
                           ? &AnsiTables::Get()
                           : nullptr;
  // Between the 8-bit encodings ASCII stays as it is: a text of ASCII alone (names, codes,
  // numbers) is copied whole, and any text's ASCII start is taken over unconverted.
  size_t ascii = 0;
  if constexpr (kFrom != TextEncoding::kUtf16 && kTo != TextEncoding::kUtf16) {
    if (tables->ascii_is_ascii()) {
      ascii = AsciiPrefix(text);
      if (ascii == text.size()) {
        out->assign(text);
        return true;
      }
    }
  }
  // No character grows to more than three times its bytes (a single CP936 byte may stand for
  // a character of three UTF-8 bytes).
  Output output(text, ascii, out);
  char*& put = output.put;
  Input in{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  in.at = ascii;
  const bool ascii_same = tables != nullptr && tables->ascii_is_ascii();
  while (!in.done()) {
    // Between the 8-bit encodings, ASCII and the common double-byte codes and three-byte
    // characters take a short way through the tables.
    if constexpr (kFrom == TextEncoding::kAnsi && kTo == TextEncoding::kUtf8) {
      if (ascii_same && in.p[in.at] < 0x80) {
        *put++ = static_cast<char>(in.p[in.at++]);
        continue;
      }
      if (ascii_same && in.size - in.at >= 2) {
        const int32_t utf8 = tables->Utf8Pair(in.p[in.at], in.p[in.at + 1]);
        if (utf8 != 0) {
          // Three bytes are written whatever the length: the output has room for three per
          // input byte.
          put[0] = static_cast<char>(utf8 & 0xFF);
          put[1] = static_cast<char>(utf8 >> 8 & 0xFF);
          put[2] = static_cast<char>(utf8 >> 16 & 0xFF);
          put += utf8 >> 24;
          in.at += 2;
          continue;
        }
      }
    } else if constexpr (kFrom == TextEncoding::kUtf8 && kTo == TextEncoding::kAnsi) {
      const uint8_t b0 = in.p[in.at];
      if (ascii_same && b0 < 0x80) {
        *put++ = static_cast<char>(b0);
        ++in.at;
        continue;
      }
      const int32_t three = ascii_same ? ThreeByteUtf8(in.p + in.at, in.size - in.at) : -1;
      if (three >= 0) {
        const int32_t code = tables->Code(static_cast<char16_t>(three));
        if (code == kRefused) return false;
        if (code >> 16 == 2) *put++ = static_cast<char>(code >> 8 & 0xFF);
        *put++ = static_cast<char>(code & 0xFF);
        in.at += 3;
        continue;
      }
    }
    int32_t ch;
    if constexpr (kFrom == TextEncoding::kUtf8) {
      ch = NextUtf8(in);
    } else if constexpr (kFrom == TextEncoding::kUtf16) {
      ch = NextUtf16(in);
    } else {
      ch = NextAnsi(*tables, in);
    }
    if (ch < 0) return false;
    if constexpr (kTo == TextEncoding::kUtf8) {
      PutUtf8(static_cast<uint32_t>(ch), put);
    } else if constexpr (kTo == TextEncoding::kUtf16) {
      PutUtf16(static_cast<uint32_t>(ch), put);
    } else {
      if (!PutAnsi(*tables, static_cast<uint32_t>(ch), put)) return false;
    }
  }
  output.Finish();
  return true;
}

}  // namespace

bool Utf8ThroughAnsiWellFormed(std::string_view utf8, std::string* out) {
  AnsiTables& tables = AnsiTables::Get();
  out->clear();
  if (!tables.ascii_is_ascii()) return false;
  const size_t ascii = AsciiPrefix(utf8);
  if (ascii == utf8.size()) {
    out->assign(utf8);
    return true;
  }
  // A character reads back as itself, or as the one character its code stands for, which has
  // at most three UTF-8 bytes: never more than three per input byte.
  Output output(utf8, ascii, out);
  char*& put = output.put;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8.data()) + ascii;
  const uint8_t* const end = reinterpret_cast<const uint8_t*>(utf8.data()) + utf8.size();
  while (p < end) {
    const uint8_t b0 = *p;
    if (b0 < 0x80) {
      *put++ = static_cast<char>(b0);
      ++p;
      continue;
    }
    const uint8_t* const start = p;
    const int32_t ch = ReadUtf8(p, end);
    if (ch < 0 || ch >= 0x10000 || (ch >= kUserAreaFirst && ch <= kUserAreaLast)) return false;
    const auto length = static_cast<size_t>(p - start);
    const int32_t back = tables.ReadBack(static_cast<char16_t>(ch));
    if (back == ch && length == 3) {
      put[0] = static_cast<char>(start[0]);
      put[1] = static_cast<char>(start[1]);
      put[2] = static_cast<char>(start[2]);
      put += 3;
    } else {
      if (back < 0) return false;
      PutUtf8(static_cast<uint32_t>(back), put);
    }
  }
  output.Finish();
  return true;
}

Utf8Check CheckWellFormedUtf8(std::string_view text) {
  AnsiTables& tables = AnsiTables::Get();
  if (!tables.ascii_is_ascii()) {
    return IsWellFormedUtf8(text) ? Utf8Check::kUtf8 : Utf8Check::kNotUtf8;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data()) + AsciiPrefix(text);
  const uint8_t* const end = reinterpret_cast<const uint8_t*>(text.data()) + text.size();
  while (p < end) {
    const uint8_t b0 = *p;
    if (b0 < 0x80) {
      ++p;
      continue;
    }
    const int32_t ch = ReadUtf8(p, end);
    if (ch < 0) return Utf8Check::kNotUtf8;
    if (!tables.SameThroughAnsi(static_cast<char32_t>(ch))) {
      const auto rest = static_cast<size_t>(end - p);
      return IsWellFormedUtf8(std::string_view(reinterpret_cast<const char*>(p), rest))
                 ? Utf8Check::kUtf8
                 : Utf8Check::kNotUtf8;
    }
  }
  return Utf8Check::kSameThroughAnsi;
}

bool IsWellFormedUtf8(std::string_view text) {
  Input in{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  in.at = AsciiPrefix(text);
  while (!in.done()) {
    if (NextUtf8(in) == kRefused) return false;
  }
  return true;
}

const char* ConverterName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kAnsi: return "CP936";
    case TextEncoding::kUtf8: return "UTF-8";
    case TextEncoding::kUtf16: return "UTF-16LE";
  }
  return "";
}

bool ConvertWellFormed(TextEncoding from, TextEncoding to, std::string_view in,
                       std::string* out) {
  using E = TextEncoding;
  bool done = false;
  if (from == E::kAnsi && to == E::kUtf8) {
    done = Transcode<E::kAnsi, E::kUtf8>(in, out);
  } else if (from == E::kAnsi && to == E::kUtf16) {
    done = Transcode<E::kAnsi, E::kUtf16>(in, out);
  } else if (from == E::kUtf8 && to == E::kAnsi) {
    done = Transcode<E::kUtf8, E::kAnsi>(in, out);
  } else if (from == E::kUtf8 && to == E::kUtf16) {
    done = Transcode<E::kUtf8, E::kUtf16>(in, out);
  } else if (from == E::kUtf16 && to == E::kAnsi) {
    done = Transcode<E::kUtf16, E::kAnsi>(in, out);
  } else if (from == E::kUtf16 && to == E::kUtf8) {
    done = Transcode<E::kUtf16, E::kUtf8>(in, out);
  }
  if (!done) out->clear();
  return done;
}

}  // namespace qv::platform
