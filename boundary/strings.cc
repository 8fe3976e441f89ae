/*
 * Copies the host's strings out and makes new ones in the host's block layout. The 8-bit and wide
 * readers take their length from the RcHeader before the data, a BSTR from the 4-byte byte count
 * before it, and PChar stops at the first zero byte. Every creator goes through NewBlock, which
 * writes a header with reference count 1 plus a zeroed terminator and returns the address just
 * past the header. ReleaseString relies on that layout to find the block 8 bytes before the text.
 * The Assign functions build the new string before releasing the old one.
 */
#include "boundary/strings.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "boundary/rc_header.h"
#include "platform/code_page.h"
#include "platform/shared_memory.h"

namespace qv::boundary {
namespace {

// Allocates header + `bytes` + a zero terminator of `terminator` bytes for `length`
// characters; refuses a length that the header's 32-bit count cannot hold.
void* NewBlock(size_t length, size_t bytes, size_t terminator) {
  if (length > static_cast<size_t>(INT32_MAX)) {
    throw std::length_error("text too long for the host's 32-bit length");
  }
  // For "abc" this allocates 8 + 3 + 1 = 12 bytes; the caller returns a pointer 8 bytes in.
  void* block = platform::SharedAllocate(sizeof(RcHeader) + bytes + terminator);
  auto* header = static_cast<RcHeader*>(block);
  header->ref_count = 1;
  header->length = static_cast<int32_t>(length);
  char* data = static_cast<char*>(block) + sizeof(RcHeader);
  // Only the terminator is zeroed here; the caller copies the characters into the `bytes` before
  // it.
  std::memset(data + bytes, 0, terminator);
  return data;
}

}  // namespace

std::string ReadString(const char* text) {
  return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(CountOf(text)));
}

std::string ReadPChar(const char* text) { return text == nullptr ? std::string() : text; }

std::u16string ReadBstr(const char16_t* text) {
  if (text == nullptr) return {};
  int32_t bytes;
  // memcpy reads the byte count without assuming the word before the text is aligned for int32_t.
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - 4, 4);
  if (bytes <= 0) return {};
  // The word counts bytes, so 6 bytes give 3 UTF-16 units.
  return std::u16string(text, static_cast<size_t>(bytes) / 2);
}

std::string ReadBstrAsAnsi(const char16_t* text) {
  return platform::Utf16ToAnsiLossy(ReadBstr(text));
}

std::u16string ReadWideString(const char16_t* text) {
  return text == nullptr ? std::u16string()
                         : std::u16string(text, static_cast<size_t>(CountOf(text)));
}

char* NewString(std::string_view text) {
  if (text.empty()) return nullptr;
  auto* data = static_cast<char*>(NewBlock(text.size(), text.size(), 1));
  std::memcpy(data, text.data(), text.size());
  return data;
}

char16_t* NewWideString(std::u16string_view text) {
  if (text.empty()) return nullptr;
  const size_t bytes = text.size() * sizeof(char16_t);
  // For u"ab": length 2 characters, 4 data bytes and a 2-byte zero terminator.
  auto* data = static_cast<char16_t*>(NewBlock(text.size(), bytes, 2));
  std::memcpy(data, text.data(), bytes);
  return data;
}

void ReleaseString(const void* text) {
  if (text == nullptr) return;
  RcHeader* header = HeaderOf(text);
  // A negative count marks a constant, which is neither decremented nor freed.
  if (header->ref_count < 0) return;
  if (--header->ref_count == 0) platform::SharedFree(header);
}

void AssignWideString(char16_t** field, std::u16string_view text) {
  // The new string is made first, so the field keeps its old value if creation throws, and `text`
  // may still view the old string.
  char16_t* fresh = NewWideString(text);
  ReleaseString(*field);
  *field = fresh;
}

void AssignString(char** field, std::string_view text) {
  char* fresh = NewString(text);
  ReleaseString(*field);
  *field = fresh;
}

}  // namespace qv::boundary
