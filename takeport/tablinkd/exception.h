// The exception class of the database classes: every failure of the engine or of a value
// coercion arrives as a CException carrying a message ready for a message box (ANSI text).
#pragma once

#include <exception>
#include <string>

namespace qv::tablinkd {

class CException : public std::exception {
 public:
  explicit CException(std::string ansi_message, bool writes_taken_back = false)
      : message_(std::move(ansi_message)), writes_taken_back_(writes_taken_back) {}
  // The message as the user is to see it (ANSI, CP936).
  const std::string& GetErrorMessage() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // True when the failure took back writes made before it (the engine rolled back its open
  // transaction): a caller that goes on writing would write on top of an older state.
  bool writes_taken_back() const { return writes_taken_back_; }

 private:
  std::string message_;
  bool writes_taken_back_;
};

// A CException whose message is given as UTF-8 source text (the classes' own messages).
CException Failure(std::string_view utf8_message);

}  // namespace qv::tablinkd
