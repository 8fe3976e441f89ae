// libFuzzer target for the receiving end of window messages: arbitrary datagrams sent to a
// message window's socket. The input is a run of datagrams, each a length byte and that many
// bytes. Exactly the 12-byte datagrams must come out, in order, as their three little-endian
// integers; any other datagram is dropped. The runtime folder is a scratch folder of the run.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/runtime_dir.h"
#include "platform/window_messages.h"
#include "tests/support/fuzz_input.h"

namespace {

using qv::platform::WindowMessage;

void Check(bool ok) {
  if (!ok) abort();
}

constexpr const char kClass[] = "Tfuzzform";
constexpr const char kCaption[] = "fuzz";

struct Receiver {
  Receiver() {
    ::setenv("XDG_RUNTIME_DIR", qv::testing::RunScratch().path().c_str(), 1);
    window = qv::platform::OpenMessageWindow(kClass, kCaption);
    // The window's socket, as any sender finds it.
    const std::string path = qv::platform::RuntimeDirectory() + "/wnd-" + kClass + "-" +
                             kCaption + ".sock";
    address.sun_family = AF_UNIX;
    Check(path.size() < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Check(sender >= 0);
  }
  ~Receiver() { ::close(sender); }
  std::unique_ptr<qv::platform::MessageWindow> window;
  sockaddr_un address{};
  int sender = -1;
};

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Receiver receiver;
  size_t at = 0;
  for (int count = 0; at < size && count < 64; ++count) {
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    const uint8_t* datagram = data + at + 1;
    at += 1 + length;
    const ssize_t sent =
        ::sendto(receiver.sender, datagram, length, 0,
                 reinterpret_cast<const sockaddr*>(&receiver.address), sizeof receiver.address);
    Check(sent == static_cast<ssize_t>(length));
    const auto got = receiver.window->Wait(std::chrono::milliseconds(0));
    if (length != 12) {
      Check(!got.has_value());
      continue;
    }
    Check(got.has_value());
    Check(got->message == Le32(datagram) && got->wparam == Le32(datagram + 4) &&
          got->lparam == Le32(datagram + 8));
  }
  Check(!receiver.window->Wait(std::chrono::milliseconds(0)).has_value());
  return 0;
}
