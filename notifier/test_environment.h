// Test doubles for the notifier: a scratch program folder and an environment whose answers a
// test sets, with real HTTP (short time-outs) towards servers on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "notifier/environment.h"
#include "notifier/global.h"
#include "platform/files.h"
#include "platform/ui_script.h"
#include "tests/support/scratch_folder.h"

namespace qv::notifier {

class TestEnvironment : public SystemEnvironment {
 public:
  // Short limits, so that tests of failures end soon.
  static constexpr SystemSettings kSettings{std::chrono::milliseconds(1000),
                                            std::chrono::milliseconds(1000),
                                            std::chrono::milliseconds(2000), 64u << 10};
  explicit TestEnvironment(SystemSettings settings = kSettings) : SystemEnvironment(settings) {}
  bool HostRunning() override { return host_running; }
  bool NetworkConnected() override {
    ++network_queries;
    return network_up;
  }
  bool ServerReachable(const std::string& url) override {
    return server_reachable && SystemEnvironment::ServerReachable(url);
  }
  // UTC, so that expectations do not depend on the machine's time zone.
  platform::CivilTime LocalTimeOf(int64_t unix_seconds) override {
    using namespace std::chrono;
    const sys_seconds t{seconds(unix_seconds)};
    const sys_days day = floor<days>(t);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(t - day);
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
  }
  ScreenArea Screen() override { return ScreenArea{1024, 0, 728, 6, 29}; }
  void ExitProcess() override { ++exits; }

  bool host_running = true;
  bool network_up = true;
  bool server_reachable = true;
  int network_queries = 0;
  int exits = 0;
};

// A fresh program folder per test, its paths, and the scripted UI emptied.
class NotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::SelectUi("script"));
    platform::ui::Script()->Reset();
    root_ = scratch_.path();
    state_.paths = InitPaths(root_);
  }

  std::string Read(const std::string& path) const { return platform::ReadWholeFile(path); }
  void Write(const std::string& path, const std::string& bytes) const {
    platform::WriteWholeFile(path, bytes);
  }
  const NotifierPaths& paths() const { return state_.paths; }

  qv::testing::ScratchFolder scratch_;
  std::string root_;
  AppState state_;
  TestEnvironment env_;
};

}  // namespace qv::notifier
