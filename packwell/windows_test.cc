// The progress window drawn for real while a pack runs on the calling thread: in the full
// layout the file name and both gauges move, in the compact layout the message and the run's
// gauge show and the timer inside the modal loop runs the job.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "packwell/file_ext_dlg.h"
#include "packwell/file_progress.h"
#include "packwell/tdlg_layout.h"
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
    QV_NEED_GTK_DISPLAY();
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

// The overwrite question drawn as its own form and answered as a user would: clicks on its
// check box and buttons, Escape, the close box.
class QuestionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QV_NEED_GTK_DISPLAY();
  }

  // Asks about `path` while `commands` (xdotool, on the dialog's window) answer it.
  TDlg::Reply AskAnswered(TDlg& dialog, const std::string& path,
                          const std::vector<std::string>& steps) {
    TDlg::Reply reply{};
    {
      qv::testing::ActOnWindow user("^提示$", {steps.begin(), steps.end()});
      reply = dialog.Ask(path);
    }
    // The hidden dialog is off the screen before the next question looks for it.
    gdk_display_sync(gdk_display_get_default());
    return reply;
  }

  // Clicks the middle of a control of the dialog.
  static std::string Click(std::string_view control) {
    for (const tdlg_layout::Control& c : tdlg_layout::kControls) {
      if (c.name != control) continue;
      return "mousemove --window $W " + std::to_string(c.rect.left + c.rect.width / 2) + " " +
             std::to_string(c.rect.top + c.rect.height / 2) + " click 1";
    }
    ADD_FAILURE() << "no control " << control;
    return "";
  }

  testing::ScratchFolder dir_;
};

TEST_F(QuestionDialogTest, EachWayOfClosingItGivesItsAnswer) {
  TDlg dialog(platform::ui::Ui(), 0);
  Sampler sampler(dialog.window_id());
  struct Case {
    std::vector<std::string> steps;
    ExistingFile answer;
    bool remember;
  };
  const Case cases[] = {
      {{Click("CheckBox1"), Click("BitBtn1")}, ExistingFile::kOverwrite, true},
      // The box starts clear at every question.
      {{Click("BitBtn2")}, ExistingFile::kSkip, false},
      {{Click("CheckBox1"), Click("BitBtn2")}, ExistingFile::kSkip, true},
      {{Click("BitBtn3")}, ExistingFile::kCancel, false},
      {{"key Escape"}, ExistingFile::kCancel, false},
      // Enter presses the default button, Yes, which has the focus; with the focus on the
      // check box it still presses Yes and leaves the box as it was.
      {{"key Return"}, ExistingFile::kOverwrite, false},
      {{Click("CheckBox1"), "key Return"}, ExistingFile::kOverwrite, true},
  };
  for (const Case& c : cases) {
    const TDlg::Reply reply = AskAnswered(dialog, "/data/a.txt", c.steps);
    EXPECT_EQ(reply.answer, c.answer) << c.steps.back();
    EXPECT_EQ(reply.remember, c.remember) << c.steps.back();
  }

  ASSERT_FALSE(sampler.samples().empty());
  const gtk::WindowState& s = sampler.samples().back();
  EXPECT_EQ(s.title, "提示");
  EXPECT_EQ(s.client_width, 249);
  EXPECT_EQ(s.client_height, 118);
  EXPECT_EQ(s.x, (1280 - 249) / 2) << "centred on the screen";
  EXPECT_EQ(s.controls.at("Label2"), "文件/data/a.txt\r\n已经存在．是否要覆盖？");
  EXPECT_EQ(s.controls.at("BitBtn1"), "是Y");
  EXPECT_EQ(s.controls.at("CheckBox1"), "不再提示");
  EXPECT_FALSE(gtk::Inspect(dialog.window_id())->mapped) << "hidden once answered";
}

TEST_F(QuestionDialogTest, TheCloseBoxCancels) {
  TDlg dialog(platform::ui::Ui(), 0);
  const int32_t id = dialog.window_id();
  // Closed as soon as it is on the screen.
  g_timeout_add(10, [](gpointer data) -> gboolean {
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    const auto state = gtk::Inspect(id);
    if (!state || !state->on_screen) return G_SOURCE_CONTINUE;
    gtk::RequestClose(id);
    return G_SOURCE_REMOVE;
  }, reinterpret_cast<gpointer>(static_cast<intptr_t>(id)));
  const TDlg::Reply reply = dialog.Ask("/data/b.txt");
  EXPECT_EQ(reply.answer, ExistingFile::kCancel);
  EXPECT_FALSE(reply.remember);
}

}  // namespace
}  // namespace qv::packwell
