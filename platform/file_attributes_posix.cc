// File attributes on POSIX beyond those of files_posix.cc.
#include <sys/stat.h>

#include <string>

#include "platform/code_page.h"
#include "platform/files.h"

namespace qv::platform {

bool SetReadOnly(std::string_view path) {
  std::string native;
  try {
    native = NativePath(path);
  } catch (const CodePageError&) {
    return false;
  }
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return false;
  return ::chmod(native.c_str(), (st.st_mode & 07777) & ~static_cast<mode_t>(0222)) == 0;
}

}  // namespace qv::platform
