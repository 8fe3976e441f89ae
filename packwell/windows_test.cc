// The progress window drawn for real while a pack runs on the calling thread: in the full
// layout the file name and both gauges move, in the compact layout the message and the run's
// gauge show and the timer inside the modal loop runs the job.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "packwell/file_progress.h"
#include "packwell/test_support.h"
#include "platform/code_page.h"
#include "platform/ui_gtk.h"
#include "tests/support/gtk_display.h"

namespace qv::packwell {
namespace {

namespace gtk = platform::ui::gtk;

// Samples the window's state from the loop while the run pumps its events.
class Sampler {
 public:
  explicit Sampler(int32_t window) : window_(window) {
    source_ = g_timeout_add(10, &Sampler::Take, this);
  }
  ~Sampler() { g_source_remove(source_); }
  const std::vector<gtk::WindowState>& samples() const { return samples_; }

 private:
  static gboolean Take(gpointer data) {
    auto* self = static_cast<Sampler*>(data);
    if (auto state = gtk::Inspect(self->window_); state && state->mapped) {
      self->samples_.push_back(*state);
    }
    return G_SOURCE_CONTINUE;
  }
  int32_t window_;
  guint source_;
  std::vector<gtk::WindowState> samples_;
};

class PackwellWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string& skip = qv::testing::GtkDisplaySkipReason();
    if (!skip.empty()) GTEST_SKIP() << skip;
    // Enough data that compressing it takes many progress events.
    std::mt19937 random(7);
    std::string bytes(1 << 20, '\0');
    for (int i = 0; i < 12; ++i) {
      for (char& c : bytes) c = static_cast<char>(random());
      testing::WriteFile(dir_ / "src/file" + std::to_string(i) + ".bin", bytes);
    }
  }
  testing::ScratchFolder dir_;
};

TEST_F(PackwellWindowsTest, TheFullLayoutPaintsDuringARun) {
  Tmain window(platform::ui::Ui(), 0, 0);
  window.Show();
  Sampler sampler(window.window_id());
  ASSERT_EQ(window.PackFolder(dir_ / "a.zip", dir_ / "src", true), 0);
  ASSERT_FALSE(sampler.samples().empty()) << "the window was never drawn during the run";
  bool file_shown = false, part_done = false;
  for (const gtk::WindowState& s : sampler.samples()) {
    EXPECT_EQ(s.title, "压缩文件");
    EXPECT_EQ(s.client_width, 339);
    file_shown |= s.controls.at("Label1").find("file") != std::string::npos;
    part_done |= s.controls.at("Gauge2") != "0%" && s.controls.at("Gauge2") != "100%";
    EXPECT_EQ(s.controls.at("Label3"), "文件进度：");
  }
  EXPECT_TRUE(file_shown);
  EXPECT_TRUE(part_done);
}

TEST_F(PackwellWindowsTest, TheCompactLayoutRunsItsJobInsideItsModalLoop) {
  Tmain window(platform::ui::Ui(), 0, 0);
  window.UseCompactLayout(platform::Ansi("正在保存工程文件"), 1);
  window.JobTarget = dir_ / "job.zip";
  window.JobSource = dir_ / "src";
  window.JobRecurse = true;
  window.JobByFolder = true;
  Sampler sampler(window.window_id());
  window.ShowModal();
  EXPECT_EQ(window.Outcome, 0);
  EXPECT_TRUE(platform::FileExists(dir_ / "job.zip"));
  ASSERT_FALSE(sampler.samples().empty());
  const gtk::WindowState& s = sampler.samples().back();
  EXPECT_EQ(s.controls.at("Label5"), "正在保存工程文件");
  EXPECT_EQ(s.controls.at("Label1"), "") << "hidden in the compact layout";
  EXPECT_EQ(s.controls.at("Gauge1"), "");
  EXPECT_NE(s.controls.at("Gauge2"), "");
}

}  // namespace
}  // namespace qv::packwell
