// Named locks and window messages, in a runtime folder of the test's own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/named_lock.h"
#include "platform/runtime_dir.h"
#include "platform/wait_time.h"
#include "platform/window_messages.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace qv::platform {
namespace {

class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    runtime_ = std::make_unique<qv::testing::ScopedEnv>("XDG_RUNTIME_DIR", root_);
  }
  void TearDown() override {
    runtime_.reset();
  }

  // The socket of window "Tw" with the caption "标题" (the name is UTF-8 on disk).
  std::string SocketPath() const { return root_ + "/wnd-Tw-标题.sock"; }

  // Sends raw bytes to a window's socket, as any local process could.
  void SendRaw(const std::string& bytes) {
    const std::string path = SocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
             sizeof address);
    ::close(fd);
  }

  qv::testing::ScratchFolder scratch_;
  std::string root_;
  std::unique_ptr<qv::testing::ScopedEnv> runtime_;
};

TEST_F(IpcTest, RuntimeDirectoryIsTheSessionFolder) { EXPECT_EQ(RuntimeDirectory(), root_); }

TEST_F(IpcTest, LockIsExclusiveAndProbeHoldsNothing) {
  EXPECT_FALSE(NamedLockHeld("QV_TEST"));
  auto first = AcquireNamedLock("QV_TEST");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(AcquireNamedLock("QV_TEST"), nullptr);
  EXPECT_TRUE(NamedLockHeld("QV_TEST"));
  EXPECT_NE(AcquireNamedLock("QV_OTHER"), nullptr);
  first.reset();
  EXPECT_FALSE(NamedLockHeld("QV_TEST"));
  // The probe took and let go: the lock is free for the next holder.
  EXPECT_NE(AcquireNamedLock("QV_TEST"), nullptr);
}

TEST_F(IpcTest, BadLockNamesAreRefused) {
  for (const char* name : {"", "../x", "a/b", "a b"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(AcquireNamedLock(name), OsError);
    EXPECT_FALSE(NamedLockHeld(name));
  }
}

TEST_F(IpcTest, PostedMessagesArriveInOrder) {
  auto window = OpenMessageWindow("Tw", Ansi("标题"));
  EXPECT_TRUE(PostWindowMessage("Tw", Ansi("标题"), {5024, 0, 0}));
  EXPECT_TRUE(PostWindowMessage("Tw", Ansi("标题"), {2025, -1, 0x7fffffff}));
  auto a = window->Wait(std::chrono::milliseconds(1000));
  auto b = window->Wait(std::chrono::milliseconds(1000));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->message, 5024);
  EXPECT_EQ(b->message, 2025);
  EXPECT_EQ(b->wparam, -1);
  EXPECT_EQ(b->lparam, 0x7fffffff);
  EXPECT_FALSE(window->Wait(std::chrono::milliseconds(10)).has_value());
}

TEST_F(IpcTest, NoWindowNoPost) {
  EXPECT_FALSE(PostWindowMessage("Tw", Ansi("标题"), {1, 0, 0}));
  { auto window = OpenMessageWindow("Tw", Ansi("标题")); }
  EXPECT_FALSE(PostWindowMessage("Tw", Ansi("标题"), {1, 0, 0}));  // gone with its owner
}

TEST_F(IpcTest, MalformedDatagramsAreDropped) {
  auto window = OpenMessageWindow("Tw", Ansi("标题"));
  SendRaw("short");
  SendRaw(std::string(13, 'x'));
  SendRaw(std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00", 12));
  auto m = window->Wait(std::chrono::milliseconds(1000));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->message, 1);
  EXPECT_EQ(m->wparam, 2);
  EXPECT_EQ(m->lparam, 3);
}

TEST_F(IpcTest, MessagesOfAnotherUserAreDropped) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  auto window = OpenMessageWindow("Tw", Ansi("标题"));
  ::chmod(root_.c_str(), 0755);
  ::chmod(SocketPath().c_str(), 0777);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    ::_exit(PostWindowMessage("Tw", Ansi("标题"), {2025, 0, 0}) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);  // it was delivered to the socket ...
  EXPECT_FALSE(window->Wait(std::chrono::milliseconds(200)).has_value());  // ... and dropped
  EXPECT_TRUE(PostWindowMessage("Tw", Ansi("标题"), {7, 0, 0}));
  EXPECT_EQ(window->Wait(std::chrono::milliseconds(1000))->message, 7);
}

// A process that probes the lock in a loop must never keep another from taking it: the probe
// looks without taking.
TEST_F(IpcTest, ProbingNeverKeepsTheOwnerFromTakingTheLock) {
  { ASSERT_NE(AcquireNamedLock("QV_RACE"), nullptr); }  // the lock file exists, the lock is free
  int started[2], stop[2];
  ASSERT_EQ(::pipe(started), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(started[0]);
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    bool announced = false;
    char byte;
    // Probes until the parent closes its end of `stop`.
    while (::read(stop[0], &byte, 1) < 0) {
      NamedLockHeld("QV_RACE");
      if (!announced) announced = ::write(started[1], "s", 1) == 1;
    }
    ::_exit(0);
  }
  ::close(started[1]);
  ::close(stop[0]);
  char byte;
  ASSERT_EQ(::read(started[0], &byte, 1), 1);  // the child is probing
  int refused = 0;
  constexpr int kAttempts = 20000;
  for (int i = 0; i < kAttempts; ++i) {
    if (AcquireNamedLock("QV_RACE") == nullptr) ++refused;
  }
  ::close(stop[1]);
  ::close(started[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(refused, 0) << "of " << kAttempts;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(IpcTest, ProbeOfALockNeverTakenCreatesNothing) {
  EXPECT_FALSE(NamedLockHeld("QV_NEVER"));
  EXPECT_FALSE(FileExists(JoinPath(root_, "QV_NEVER.lock")));
}

TEST(WaitTimeTest, DeadlinesSaturateAndOsWaitsAreClamped) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  const Clock::time_point end = Clock::time_point::max();
  struct Case {
    milliseconds timeout;
    int first_wait;  // what one OS wait is given right away
  };
  const Case cases[] = {
      {milliseconds(0), 0},
      {milliseconds(-5), 0},
      {milliseconds(1), 1},
      {milliseconds(1000), 1000},
      {milliseconds(INT32_MAX), INT32_MAX},
      {milliseconds(int64_t{1} << 31), INT_MAX},          // 2^31: would wrap to negative
      {milliseconds((int64_t{1} << 32) - 1), INT_MAX},    // would wrap to -1 (for good)
      {milliseconds(int64_t{1} << 32), INT_MAX},          // would wrap to 0 (at once)
      {milliseconds::max(), INT_MAX},                     // would overflow into the past
  };
  for (const Case& c : cases) {
    const Clock::time_point deadline = DeadlineAfter(now, c.timeout);
    EXPECT_GE(deadline, now) << c.timeout.count();
    EXPECT_EQ(WaitMilliseconds(now, deadline), c.first_wait) << c.timeout.count();
  }
  EXPECT_EQ(DeadlineAfter(now, milliseconds::max()), end);
  EXPECT_EQ(WaitMilliseconds(end, end), 0);
  // Part of a millisecond left still waits one, not zero (which would spin).
  EXPECT_EQ(WaitMilliseconds(now, now + std::chrono::microseconds(10)), 1);
}

TEST_F(IpcTest, WaitWithoutEndReturnsTheNextMessage) {
  auto window = OpenMessageWindow("Tw", Ansi("标题"));
  for (std::chrono::milliseconds forever :
       {std::chrono::milliseconds::max(), std::chrono::milliseconds(int64_t{1} << 32)}) {
    std::thread poster([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      PostWindowMessage("Tw", Ansi("标题"), {2025, 1, 2});
    });
    const auto message = window->Wait(forever);
    poster.join();
    ASSERT_TRUE(message.has_value()) << forever.count();
    EXPECT_EQ(message->message, 2025);
  }
}

}  // namespace
}  // namespace qv::platform
