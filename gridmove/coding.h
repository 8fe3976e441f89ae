// Little-endian encoding of fixed-width integers onto a byte sink (a std::string that only
// grows), and the matching decoders. Every writer of Gridmove's formats encodes through here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv::gridmove {

inline void PutFixed16(std::string* dst, uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  dst->append(bytes, 2);
}

inline void PutFixed32(std::string* dst, uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  dst->append(bytes, 4);
}

inline void PutFixed64(std::string* dst, uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  dst->append(bytes, 8);
}

// Decoders read from the start of `src`, which must hold at least the value's width.
inline uint16_t DecodeFixed16(std::string_view src) {
  const auto* p = reinterpret_cast<const unsigned char*>(src.data());
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t DecodeFixed32(std::string_view src) {
  const auto* p = reinterpret_cast<const unsigned char*>(src.data());
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

inline uint64_t DecodeFixed64(std::string_view src) {
  const auto* p = reinterpret_cast<const unsigned char*>(src.data());
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace qv::gridmove
