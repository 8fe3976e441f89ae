/*
 * Checks that a CallFrame, left normally or by an exception, puts the earlier owner window back,
 * clears the current window and deletes its temporary archive, and that with no owner argument the
 * owner is left alone.
 */
#include "packwell/call_frame.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "packwell/test_support.h"
#include "platform/files.h"

namespace qv::packwell {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

TEST(CallFrameTest, EveryWayOutPutsTheOwnerBackAndCleansUp) {
  ASSERT_TRUE(platform::ui::SelectUi("script"));
  ScratchFolder dir;
  ApplicationOwner owner;
  owner.set(5);
  Environment env{platform::ui::Ui(), owner, dir.path() + "/", 0, dir.path() + "/"};
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    // The archive is written again on each pass, so each pass proves that its own frame deleted
    // it.
    WriteFile(dir / "temp.zip", "left from the call");
    try {
      CallFrame frame(env, 99);
      frame.SetTemporaryArchive(dir / "temp.zip");
      Tmain& window = frame.NewWindow(true);
      EXPECT_EQ(CurrentWindow(), &window);
      EXPECT_EQ(owner.get(), 99u);
      if (fail) throw std::runtime_error("a failure inside the call");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(owner.get(), 5u);
    EXPECT_EQ(CurrentWindow(), nullptr);
    EXPECT_FALSE(platform::FileExists(dir / "temp.zip"));
  }
  // Without an owner argument the owner stays as it is.
  {
    CallFrame frame(env, std::nullopt);
    EXPECT_EQ(owner.get(), 5u);
  }
  EXPECT_EQ(owner.get(), 5u);
}

}  // namespace
}  // namespace qv::packwell
