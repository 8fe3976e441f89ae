/*
 * Calls the FDdataInterface export on a fixed 260-byte buffer prefilled with a known byte. It then
 * reads back the text up to the first zero byte, or checks that no byte changed.
 */
#include "tests/host_emulator/takeport_host.h"

#include <cstring>

namespace qv::host {

TakeportHost::TakeportHost(const Deliverable& takeport)
    : export_(takeport.Export<FDdataInterfaceFn>("FDdataInterface")) {
  // Zeroed, so Path() reads an empty text before any Export call.
  std::memset(buffer_, 0, sizeof buffer_);
}

bool TakeportHost::Export(char fill) {
  fill_ = fill;
  // fill_ is stored first so that BufferUntouched compares against this call's fill byte.
  std::memset(buffer_, fill, sizeof buffer_);
  // The host passes a value it does not use as the first argument.
  return export_(0x7FFFFFFF, buffer_) != 0;
}

std::string TakeportHost::Path() const {
  const void* zero = std::memchr(buffer_, 0, sizeof buffer_);
  // With no zero byte, the whole buffer counts as the text, so an unwritten buffer yields 260 fill
  // bytes.
  const size_t n = zero ? static_cast<const char*>(zero) - buffer_ : sizeof buffer_;
  return std::string(buffer_, n);
}

bool TakeportHost::BufferUntouched() const {
  for (char c : buffer_) {
    if (c != fill_) return false;
  }
  return true;
}

}  // namespace qv::host
