// Appending on POSIX: opened without O_CREAT, so a missing file stays missing.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/append_file.h"
#include "platform/code_page.h"

namespace qv::platform {

bool AppendToExistingFile(std::string_view path, std::string_view bytes) {
  std::string native;
  try {
    native = AnsiToUtf8(path);
  } catch (const CodePageError&) {
    return false;
  }
  if (native.empty()) return false;
  const int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace qv::platform
