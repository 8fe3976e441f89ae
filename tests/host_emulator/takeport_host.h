// The host's side of the takeoff export: a 260-byte path buffer and the call of
// FDdataInterface with the C calling convention.
#pragma once

#include <cstdint>
#include <string>

#include "tests/host_emulator/host_emulator.h"

namespace qv::host {

class TakeportHost {
 public:
  static constexpr size_t kBufferSize = 260;

  explicit TakeportHost(const Deliverable& takeport);
  // Calls FDdataInterface with the buffer, which is first filled with `fill` bytes. Returns
  // the one-byte result.
  bool Export(char fill = '\x5A');
  // The buffer after the call: the text up to its first zero byte (or all of it).
  std::string Path() const;
  // True when no byte of the buffer changed.
  bool BufferUntouched() const;

 private:
  using FDdataInterfaceFn = uint8_t(int32_t reserved, char* path);
  FDdataInterfaceFn* export_;
  char buffer_[kBufferSize];
  char fill_ = 0;
};

}  // namespace qv::host
