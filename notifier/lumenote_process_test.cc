// The real lumenote program, run from a scratch program folder with a runtime folder of the
// test's own: single instance, hand-over, host check and close, through posted messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "notifier/global.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/named_lock.h"
#include "platform/os_error.h"
#include "platform/window_messages.h"
#include "tests/support/local_http_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace qv::notifier {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
// A running copy of the program; ended when the test is over.
class Child {
 public:
  explicit Child(HANDLE process) : process_(process) {}
  ~Child() {
    if (process_ != nullptr) {
      ::TerminateProcess(process_, 1);
      ::WaitForSingleObject(process_, 5000);
      ::CloseHandle(process_);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code once the program has ended within `timeout`; none while it still runs.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout) {
    if (process_ == nullptr ||
        ::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    ::CloseHandle(process_);
    process_ = nullptr;
    return static_cast<int>(code);
  }
  bool Running() { return !WaitExit(0ms).has_value(); }
  // A request to end from outside: the end of the user's session, as the program's window
  // hears it.
  bool RequestEnd(int) {
    const HWND window = ::FindWindowW(L"Tf_qvmsgmainform", L"Qavel\u6D88\u606F");
    return process_ != nullptr && window != nullptr &&
           ::PostMessageW(window, WM_ENDSESSION, TRUE, 0) != 0;
  }

 private:
  HANDLE process_;
};

// The requests to end that the program watches.
const int kEndRequests[] = {0};
#else
// A running copy of the program; killed when the test is over.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code once the program has ended within `timeout`; none while it still runs.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
  }
  bool Running() { return !WaitExit(0ms).has_value(); }
  bool RequestEnd(int signal_number) { return pid_ > 0 && ::kill(pid_, signal_number) == 0; }

 private:
  pid_t pid_;
};

const int kEndRequests[] = {SIGTERM, SIGHUP, SIGINT};
#endif

// The bound is generous: under Wine on a busy machine a program's start and first cycle take
// seconds.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 15000ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class LumenoteProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    program_dir_ = root_ + "/prog";
    runtime_ = root_ + "/run";
    ASSERT_TRUE(platform::CreateDirectories(program_dir_));
    ASSERT_TRUE(platform::CreateDirectories(runtime_));
    ASSERT_EQ(::chmod(runtime_.c_str(), 0700), 0);
    // A copy, not a link: the program finds its folder from its own resolved location.
    ASSERT_TRUE(platform::CopyFileBytes(LUMENOTE_BINARY, Program(), false));
    if (!std::string_view(QV_PLATFORM_LIBRARY).empty()) {
      ASSERT_TRUE(platform::CopyFileBytes(
          QV_PLATFORM_LIBRARY, program_dir_ + "/" + platform::FileName(QV_PLATFORM_LIBRARY),
          false));
    }
    ::chmod(Program().c_str(), 0755);
    runtime_env_ = std::make_unique<qv::testing::ScopedEnv>("XDG_RUNTIME_DIR", runtime_);
  }
  void TearDown() override {
    children_.clear();
    runtime_env_.reset();
    // What the programs wrote to their error output, to see why one did not do its part.
    if (HasFailure()) {
      for (size_t i = 0; i < child_errors_.size(); ++i) {
        std::string text;
        try {
          text = platform::ReadWholeFile(child_errors_[i]);
        } catch (const platform::OsError&) {
          text = "(none)";
        }
        std::cerr << "--- error output of started program " << i + 1 << ":\n" << text << "\n";
      }
    }
  }

  // Starts the program with `arguments`. Its message server is `server`, by default a port
  // where nothing listens, so that its polling cycles end at the reachability test.
  Child& Start(std::vector<std::string> arguments, const std::string& server = "") {
    const std::string server_base =
        server.empty() ? "http://127.0.0.1:" + std::to_string(qv::testing::ClosedPort()) + "/"
                       : server;
    child_errors_.push_back(root_ + "/child-" + std::to_string(children_.size() + 1) + ".err");
    const std::string& error_file = child_errors_.back();
#ifdef _WIN32
    // The child inherits this process's environment.
    const qv::testing::ScopedEnv server_env("LUMENOTE_SERVER", server_base);
    const qv::testing::ScopedEnv ui_env("QV_UI", "console");
    const std::u16string program = platform::AnsiToUtf16(Program());
    std::wstring command = L"\"" + std::wstring(program.begin(), program.end()) + L"\"";
    for (const std::string& a : arguments) command += L" " + std::wstring(a.begin(), a.end());
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const std::u16string error_path = platform::AnsiToUtf16(error_file);
    const HANDLE error_output = ::CreateFileW(
        reinterpret_cast<const wchar_t*>(error_path.c_str()), GENERIC_WRITE, FILE_SHARE_READ,
        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(error_output, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = error_output;
    startup.hStdOutput = error_output;
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &info));
    if (error_output != INVALID_HANDLE_VALUE) ::CloseHandle(error_output);
    if (info.hThread != nullptr) ::CloseHandle(info.hThread);
    children_.push_back(std::make_unique<Child>(info.hProcess));
#else
    const std::string program = Program();
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("LUMENOTE_SERVER=", 0) != 0) env_strings.push_back(entry);
    }
    env_strings.push_back("LUMENOTE_SERVER=" + server_base);
    env_strings.push_back("QV_UI=console");
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()),
              0);
    ::posix_spawn_file_actions_destroy(&actions);
    children_.push_back(std::make_unique<Child>(pid));
#endif
    return *children_.back();
  }

  std::string Program() const { return program_dir_ + "/" + platform::FileName(LUMENOTE_BINARY); }
  std::string MsgHtml() const { return program_dir_ + "/update/msg.html"; }
  bool WindowReady() const {
#ifdef _WIN32
    const bool window = ::FindWindowW(L"Tf_qvmsgmainform", L"Qavel\u6D88\u606F") != nullptr;
#else
    // The socket's name is UTF-8 on disk, not ANSI.
    const bool window =
        ::access((runtime_ + "/wnd-Tf_qvmsgmainform-Qavel消息.sock").c_str(), F_OK) == 0;
#endif
    return window && platform::FileExists(MsgHtml());
  }
  static bool Post(int32_t message) {
    return platform::PostWindowMessage(kMainFormClass, MainCaption(), {message, 0, 0});
  }
  // Messages are handled in order: once the hand-over has rebuilt the page, every message
  // posted before it has been handled too.
  bool SyncThroughHandOver() {
    platform::RemoveFile(MsgHtml());
    return Post(kHandOverMessage) && WaitFor([this] { return platform::FileExists(MsgHtml()); });
  }

  qv::testing::ScratchFolder scratch_;
  std::string root_, program_dir_, runtime_;
  std::unique_ptr<qv::testing::ScopedEnv> runtime_env_;
  std::vector<std::unique_ptr<Child>> children_;
  std::vector<std::string> child_errors_;  // each started program's error output, by start
};

TEST_F(LumenoteProcessTest, ASecondCopyEndsAndHandsOverOnlyInUserMode) {
  // This test plays the running copy: it holds the instance lock and owns the window.
  auto lock = platform::AcquireNamedLock(kSingleInstanceLock);
  ASSERT_NE(lock, nullptr);
  auto window = platform::OpenMessageWindow(kMainFormClass, MainCaption());

  EXPECT_EQ(Start({"-a"}).WaitExit(5000ms), 0);
  EXPECT_FALSE(window->Wait(200ms).has_value());

  EXPECT_EQ(Start({"other", "/A"}).WaitExit(5000ms), 0);
  auto message = window->Wait(5000ms);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->message, kHandOverMessage);
  EXPECT_EQ(message->wparam, 0);
  EXPECT_EQ(message->lparam, 0);
  EXPECT_FALSE(platform::DirectoryExists(program_dir_ + "/update"));  // it ended at once
}

TEST_F(LumenoteProcessTest, HandOverSwitchesTheFirstCopyToUserMode) {
  Child& first = Start({"-A"});
  ASSERT_TRUE(WaitFor([this] { return WindowReady(); }));
  EXPECT_TRUE(platform::FileExists(program_dir_ + "/update/NewMsg.xml"));

  ASSERT_TRUE(Post(kCloseMessage));  // background mode: ignored
  platform::RemoveFile(MsgHtml());
  EXPECT_EQ(Start({}).WaitExit(5000ms), 0);
  ASSERT_TRUE(WaitFor([this] { return platform::FileExists(MsgHtml()); }));  // list rebuilt
  EXPECT_TRUE(first.Running());

  ASSERT_TRUE(Post(kCloseMessage));  // user mode now: the process ends
  EXPECT_EQ(first.WaitExit(5000ms), 0);
}

TEST_F(LumenoteProcessTest, HostCheckEndsTheProcessOnlyWhileTheHostIsGone) {
  auto host = platform::AcquireNamedLock(kHostLock);
  ASSERT_NE(host, nullptr);
  Child& first = Start({"-A"});
  ASSERT_TRUE(WaitFor([this] { return WindowReady(); }));
  ASSERT_TRUE(Post(kHostCheckMessage));
  ASSERT_TRUE(SyncThroughHandOver());
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(platform::NamedLockHeld(kHostLock));  // the program's probes hold nothing

  host.reset();
  ASSERT_TRUE(Post(kHostCheckMessage));
  EXPECT_EQ(first.WaitExit(5000ms), 0);
}

TEST_F(LumenoteProcessTest, ARequestToEndFromOutsideEndsWithCodeZero) {
  for (int request : kEndRequests) {
    SCOPED_TRACE(request);
    Child& running = Start({"-A"});
    ASSERT_TRUE(WaitFor([this] { return WindowReady(); }));
    ASSERT_TRUE(running.RequestEnd(request));
    EXPECT_EQ(running.WaitExit(5000ms), 0);
    platform::RemoveFile(MsgHtml());
  }
}

TEST_F(LumenoteProcessTest, MessagesAndRequestsToEndAreServedDuringATransfer) {
  // A server that sends its list two bytes a second, for far longer than the test runs.
  std::atomic<bool> sending{false};
  qv::testing::LocalHttpServer server;
  server.server().Get("/msg/newmsg.xml", [&sending](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("text/xml", [&sending](size_t, httplib::DataSink& sink) {
      sending = true;
      std::this_thread::sleep_for(1000ms);
      const bool more = sink.is_writable() && sink.write("<a", 2);
      if (!more) sending = false;
      return more;
    });
  });
  auto host = platform::AcquireNamedLock(kHostLock);
  Child& running = Start({"-A"}, server.base());
  ASSERT_TRUE(WaitFor([this] { return WindowReady(); }));
  ASSERT_TRUE(WaitFor([&] { return sending.load(); }));

  ASSERT_TRUE(SyncThroughHandOver()) << "the hand-over waits for the transfer";
  EXPECT_TRUE(sending) << "served while the body was still coming";
  ASSERT_TRUE(running.RequestEnd(kEndRequests[0]));
  EXPECT_EQ(running.WaitExit(5000ms), 0);
}

// The test's server is on the loopback, which the program reaches without asking for a network
// interface: the download runs on a machine without one too.
TEST_F(LumenoteProcessTest, TheFirstCycleDownloadsTheMessageList) {
  const std::string list =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs><Msg-1 MsgId=\"1\" "
      "MsgAddress=\"http://h/1.htm\"/></Msgs>\n";
  qv::testing::LocalHttpServer server;
  server.server().Get("/msg/newmsg.xml", [&list](const httplib::Request&, httplib::Response& r) {
    r.set_content(list, "text/xml");
  });
  auto host = platform::AcquireNamedLock(kHostLock);
  Child& first = Start({"-A"}, server.base());
  const std::string fetched = program_dir_ + "/update/NewMsg.xml";
  // The cycle deletes the file before it writes it anew, so it may vanish between two looks.
  EXPECT_TRUE(WaitFor([&] {
    try {
      return platform::ReadWholeFile(fetched) == list;
    } catch (const platform::OsError&) {
      return false;
    }
  }));
  EXPECT_TRUE(first.Running());

  host.reset();  // the next message finds the estimating program gone
  ASSERT_TRUE(Post(kHostCheckMessage));
  EXPECT_EQ(first.WaitExit(5000ms), 0);
}

}  // namespace
}  // namespace qv::notifier
