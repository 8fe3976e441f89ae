// Sets an environment variable for a test's lifetime and puts the old value back afterwards.
#pragma once

#include <cstdlib>
#include <string>

namespace qv::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_old_ = true;
      old_ = old;
    }
    Put(name, value.c_str());
  }
  ~ScopedEnv() { Put(name_.c_str(), had_old_ ? old_.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Sets `name` to `value`, or removes it for nullptr.
  static void Put(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value != nullptr ? value : "");  // "" removes it on Windows
#else
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
#endif
  }

  std::string name_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace qv::testing
