// Appending on POSIX: opened without O_CREAT, so a missing file stays missing.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/append_file.h"
#include "platform/code_page.h"
#include "platform/file_ops_posix.h"

namespace qv::platform {

bool AppendToExistingFile(std::string_view path, std::string_view bytes) {
  std::string native;
  try {
    native = AnsiToUtf8(path);
  } catch (const CodePageError&) {
    return false;
  }
  if (native.empty()) return false;
  posix::Fd fd(::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t end = ::lseek(fd.get(), 0, SEEK_END);
  if (end < 0) return false;
  if (!posix::WriteAll(fd.get(), bytes.data(), bytes.size())) {
    // A write that stopped part-way is taken back: the file never ends in a piece of a line.
    [[maybe_unused]] const int taken_back = ::ftruncate(fd.get(), end);
    return false;
  }
  return ::close(fd.Release()) == 0;
}

}  // namespace qv::platform
