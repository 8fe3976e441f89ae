// Window messages on POSIX: the window is a Unix datagram socket RUNTIME/wnd-CLASS-CAPTION.sock
// (caption in UTF-8); a message is one 12-byte datagram of three little-endian 32-bit integers.
// The receiver asks the kernel for the sender's credentials (SO_PASSCRED) and drops datagrams
// that another user sent.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "platform/os_error.h"
#include "platform/runtime_dir.h"
#include "platform/wait_time.h"
#include "platform/window_messages.h"

namespace qv::platform {
namespace {

// One message is three 32-bit integers, so 12 bytes; the receiver drops any datagram of another
// length.
constexpr size_t kDatagramSize = 12;

// Sender and receiver build the same path from the ANSI names converted to UTF-8, so they meet
// only when class and caption match exactly; for example, class "TMain" and caption "Qv" give
// RUNTIME/wnd-TMain-Qv.sock.
std::string SocketPath(std::string_view form_class, std::string_view caption) {
  return RuntimeDirectory() + "/wnd-" + AnsiToUtf8(form_class) + "-" + AnsiToUtf8(caption) +
         ".sock";
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero, so a path of exactly sizeof sun_path bytes is
  // already too long.
  if (path.size() >= sizeof address.sun_path) {
    throw OsError("socket path too long '" + path + "'", ENAMETOOLONG);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Writes the least significant byte first whatever the host order, so 0x01020304 becomes 04 03 02
// 01 and -1 becomes FF FF FF FF.
void PutLe32(unsigned char* out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

int32_t GetLe32(const unsigned char* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

class SocketWindow : public MessageWindow {
 public:
  SocketWindow(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~SocketWindow() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  // Receive runs before each poll, so messages already queued return at once; after poll wakes (or
  // is interrupted by EINTR) the loop reads again until the deadline passes.
  std::optional<WindowMessage> Wait(std::chrono::milliseconds timeout) override {
    const auto deadline = DeadlineAfter(std::chrono::steady_clock::now(), timeout);
    for (;;) {
      if (auto message = Receive()) return message;
      const int left = WaitMilliseconds(std::chrono::steady_clock::now(), deadline);
      if (left <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      const int n = ::poll(&p, 1, left);
      if (n < 0 && errno != EINTR) throw LastOsError("wait for window messages", path_);
    }
  }

  int ReadyHandle() const override { return fd_; }

 private:
  // One waiting datagram, if it is a message from this user; nothing otherwise.
  std::optional<WindowMessage> Receive() {
    for (;;) {
      // One byte more than a message, so a longer datagram arrives as 13 bytes or is flagged with
      // MSG_TRUNC, and is skipped rather than read as a valid message.
      unsigned char data[kDatagramSize + 1];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      iovec io{data, sizeof data};
      msghdr header{};
      header.msg_iov = &io;
      header.msg_iovlen = 1;
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      // MSG_DONTWAIT makes an empty queue end in EAGAIN instead of blocking; the only blocking is
      // the poll in Wait.
      const ssize_t n = ::recvmsg(fd_, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        if (errno == EINTR) continue;
        throw LastOsError("read window message", path_);
      }
      if (n != static_cast<ssize_t>(kDatagramSize) || (header.msg_flags & MSG_TRUNC) != 0) {
        continue;
      }
      // A datagram without an SCM_CREDENTIALS record counts as not from this user and is dropped.
      bool from_this_user = false;
      for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
          ucred credentials{};
          std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
          from_this_user = credentials.uid == ::getuid();
        }
      }
      if (!from_this_user) continue;
      return WindowMessage{GetLe32(data), GetLe32(data + 4), GetLe32(data + 8)};
    }
  }

  int fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<MessageWindow> OpenMessageWindow(std::string_view form_class,
                                                 std::string_view caption) {
  const std::string path = SocketPath(form_class, caption);
  const sockaddr_un address = Address(path);
  // The socket does not need its own close-on-exec call afterwards, since SOCK_CLOEXEC sets it at
  // creation.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw LastOsError("create window socket", path);
  const int on = 1;
  // SO_PASSCRED is set before bind so the kernel attaches the sender's credentials to every
  // datagram that Receive checks.
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    ::close(fd);
    throw LastOsError("ask for sender credentials", path);
  }
  // The caller owns the window name (it holds the program's single-instance lock), so a
  // socket file that is there was left by a process that ended.
  ::unlink(path.c_str());
  // bind creates the socket file at path, and the SocketWindow destructor unlinks it again.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw LastOsError("bind window socket", path);
  }
  return std::make_unique<SocketWindow>(fd, path);
}

bool PostWindowMessage(std::string_view form_class, std::string_view caption,
                       const WindowMessage& message) {
  try {
    const std::string path = SocketPath(form_class, caption);
    const sockaddr_un address = Address(path);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    unsigned char data[kDatagramSize];
    PutLe32(data, message.message);
    PutLe32(data + 4, message.wparam);
    PutLe32(data + 8, message.lparam);
    // With MSG_DONTWAIT, a full receiver queue or a missing socket file makes sendto fail at once,
    // and the post reports false.
    const ssize_t n = ::sendto(fd, data, sizeof data, MSG_DONTWAIT,
                               reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof data);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qv::platform
