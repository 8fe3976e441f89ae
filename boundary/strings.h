// The host's text forms: 8-bit reference-counted String, PChar, WideString (BSTR) and the wide
// reference-counted string. Readers copy the text out during the call; a null is empty text
// and a negative length is never trusted. Creators allocate through the shared memory manager
// so that the host may release what a library made and the other way round.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::boundary {

// String: count from the header, zero bytes inside are kept.
std::string ReadString(const char* text);
// PChar: up to the first zero byte.
std::string ReadPChar(const char* text);
// WideString (BSTR): UTF-16 with the byte length in the 32-bit word before it.
std::u16string ReadBstr(const char16_t* text);
// WideString converted to the ANSI code page, as the exports use it. Characters without an
// ANSI form become '?'.
std::string ReadBstrAsAnsi(const char16_t* text);
// Wide reference-counted string: count of UTF-16 units from the header.
std::u16string ReadWideString(const char16_t* text);

// New reference-counted strings with reference count 1. Empty text gives null, as the host
// represents it. Text longer than INT32_MAX characters is refused with std::length_error.
char* NewString(std::string_view text);
char16_t* NewWideString(std::u16string_view text);
// Drops one reference; frees the block at zero. Null and constants are left alone.
void ReleaseString(const void* text);
// Stores a new wide string in a host field, releasing the old one.
void AssignWideString(char16_t** field, std::u16string_view text);
// Stores a new 8-bit string in a host field, releasing the old one.
void AssignString(char** field, std::string_view text);

// A String made for one call to another library and released when the object goes.
class OwnedString {
 public:
  explicit OwnedString(std::string_view text) : text_(NewString(text)) {}
  ~OwnedString() { ReleaseString(text_); }
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
  const char* get() const { return text_; }

 private:
  char* text_;
};

}  // namespace qv::boundary
