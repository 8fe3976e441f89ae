// Errors reported by the platform layer. Every backend translates the OS's own error code into
// OsError in one place, so the components see one error type whatever the OS.
#pragma once

#include <stdexcept>
#include <string>

namespace qv::platform {

// A failed OS call: what was attempted, on what, and the OS's reason.
class OsError : public std::runtime_error {
 public:
  OsError(std::string what, int code) : std::runtime_error(std::move(what)), code_(code) {}
  // The OS's own error number (errno on POSIX), 0 when there was none.
  int code() const { return code_; }

 private:
  int code_;
};

// Builds the OsError for the calling thread's last OS error, naming the operation and object.
OsError LastOsError(const std::string& operation, const std::string& object);

}  // namespace qv::platform
