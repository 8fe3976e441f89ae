// The components' windows as a user's desktop shows them: drawn by the GTK backend under a
// window manager on an X server of the test's own, with a taskbar's band kept out of the work
// area. For each window, what the X server and the window manager hold is read back (the
// client size, the outer frame's place and size, "always on top", whether it may be resized
// or maximised, the focus) together with each control's text and box, and compared with the
// numbers the forms are drawn by.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "notifier/environment.h"
#include "notifier/global.h"
#include "notifier/msginfo.h"
#include "packwell/file_ext_dlg.h"
#include "packwell/file_progress.h"
#include "platform/code_page.h"
#include "platform/ui_gtk.h"
#include "tests/support/gtk_display.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/window_manager.h"

namespace qv {
namespace {

namespace gtk = platform::ui::gtk;
using platform::Ansi;

// The test's screen (Xvfb) and the taskbar's band at its bottom.
constexpr int kScreenWidth = 1280, kScreenHeight = 800, kTaskbar = 40;
constexpr int kWorkBottom = kScreenHeight - kTaskbar;

// The window is on the screen inside the frame that the window manager put around it.
bool Framed(const gtk::WindowState& s) {
  return s.on_screen && s.outer_width > s.client_width && s.outer_height > s.client_height;
}

// Waits until the window manager has framed the window and the window has then been laid out
// and painted, and reads it.
gtk::WindowState ReadShown(int32_t id) {
  std::optional<gtk::WindowState> state;
  EXPECT_TRUE(qv::testing::PumpUntil([&] {
    state = gtk::Inspect(id);
    return state && Framed(*state);
  }, std::chrono::seconds(10))) << "window " << id << " was never framed";
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gtk::ToplevelOf(id)));
  int painted = 0;
  const gulong handler = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  EXPECT_TRUE(qv::testing::PumpUntil([&] { return painted > 0; }, std::chrono::seconds(10)));
  g_signal_handler_disconnect(clock, handler);
  EXPECT_TRUE(qv::testing::PumpUntil([&] {
    state = gtk::Inspect(id);
    return state && Framed(*state);
  }, std::chrono::seconds(10))) << "window " << id << " left its frame";
  return state.value_or(gtk::WindowState{});
}

// Reads a modal window from its own loop once it is framed, then closes it as its close box does.
class ReadWhileModal {
 public:
  explicit ReadWhileModal(int32_t id) : id_(id) {
    source_ = g_timeout_add(10, [](gpointer data) -> gboolean {
      auto* self = static_cast<ReadWhileModal*>(data);
      auto state = gtk::Inspect(self->id_);
      if (!state || !Framed(*state)) return G_SOURCE_CONTINUE;
      self->state_ = *state;
      gtk::RequestClose(self->id_);
      self->source_ = 0;
      return G_SOURCE_REMOVE;
    }, this);
  }
  ~ReadWhileModal() {
    if (source_ != 0) g_source_remove(source_);
  }
  const gtk::WindowState& state() const { return state_; }

 private:
  int32_t id_;
  guint source_ = 0;
  gtk::WindowState state_;
};

// The desktop as the screen tells it, with no estimating program to wait for.
class ScreenEnvironment : public notifier::SystemEnvironment {
 public:
  bool HostRunning() override { return true; }
};

enum class Place { kCentred, kBottomRight };

// How a control's text lies in its box.
enum class Text {
  kWhole,       // inside the box
  kCut,         // wider or taller than the box, which cuts it
  kWholeWidth,  // as wide as the box or narrower (the fonts that stand in for 宋体 draw
                // taller lines than it, so two lines can be cut at the bottom)
};

struct ControlLook {
  std::string name;
  std::string text;  // UTF-8
  int left, top, width, height;  // the box; width -1: not compared
  Text lies;
};

struct WindowLook {
  std::string what;
  std::function<gtk::WindowState()> show;  // shows the window and reads it
  std::string title;
  int client_width, client_height;
  int outer_width, outer_height;  // 0: only the client size is given
  Place place;
  std::vector<ControlLook> controls;
  std::string focus;  // the default button, which has the focus; "" for none
};

class WindowsLookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qv::testing::GtkDisplaySkipReason().empty()) {
      window_manager_ = new qv::testing::WindowManager(kTaskbar);
    }
  }
  static void TearDownTestSuite() {
    delete window_manager_;
    window_manager_ = nullptr;
  }
  void SetUp() override {
    QV_NEED_GTK_DISPLAY();
    if (!window_manager_->running()) {
      if (qv::testing::GtkDisplayRequired()) GTEST_FAIL() << window_manager_->error();
      GTEST_SKIP() << window_manager_->error();
    }
  }

  static qv::testing::WindowManager* window_manager_;
  qv::testing::ScratchFolder scratch_;
};

qv::testing::WindowManager* WindowsLookTest::window_manager_ = nullptr;

TEST_F(WindowsLookTest, EachWindowHasTheSizePlaceAndControlsItIsDrawnWith) {
  std::string long_path = "/data/工程/";
  for (int i = 0; i < 40; ++i) long_path += "子目录" + std::to_string(i) + "/";
  long_path += "清单.dat";
  const std::string message = "正在保存工程文件，请稍候......";

  const auto progress_window = [&](bool compact) {
    return [&, compact] {
      packwell::Tmain window(platform::ui::Ui(), 0, 0);
      if (compact) window.UseCompactLayout(Ansi(message), 1);
      window.Show();
      window.UnZipBegin(Ansi(long_path));
      window.ZipProgress(40, 13);
      return ReadShown(window.window_id());
    };
  };
  const auto question = [] {
    packwell::TDlg dialog(platform::ui::Ui(), 0);
    ReadWhileModal reader(dialog.window_id());
    dialog.Ask("/data/a.txt");
    return reader.state();
  };
  ScreenEnvironment env;
  const notifier::NotifierPaths paths = notifier::InitPaths(scratch_.path() + "/");
  const auto popup = [&] {
    notifier::Tf_msginfo window(env, paths, [](notifier::Tf_msginfo&) {});
    window.Prepare(notifier::MsgRecord{"1", "one", "about:blank", "", ""}, "about:blank");
    window.FormShow();
    return ReadShown(window.window_id());
  };

  const WindowLook looks[] = {
      {"the progress window, full layout, with a long path",
       progress_window(false),
       "压缩文件",
       339,
       127,
       0,
       0,
       Place::kCentred,
       {{"Label2", "正在解压文件......", 11, 14, -1, -1, Text::kWhole},
        // The path is cut at the label's box; the window keeps its size.
        {"Label1", long_path, 11, 36, 314, 34, Text::kCut},
        {"Label3", "文件进度：", 11, 82, -1, -1, Text::kWhole},
        {"Gauge1", "40%", 84, 80, 242, 18, Text::kWhole},
        {"Label4", "总 进 度：", 11, 106, -1, -1, Text::kWhole},
        {"Gauge2", "13%", 84, 104, 243, 17, Text::kWhole}},
       ""},
      {"the progress window, compact layout, with the caller's message",
       progress_window(true),
       "压缩文件",
       0,
       0,
       403,
       96,
       Place::kCentred,
       {{"Label5", message, 8, 8, -1, -1, Text::kWhole},
        {"Gauge2", "13%", 8, 26, 353, 17, Text::kWhole},
        {"Label1", "", 0, 0, -1, -1, Text::kWhole},
        {"Gauge1", "", 0, 0, -1, -1, Text::kWhole}},
       ""},
      {"the overwrite question",
       question,
       "提示",
       249,
       118,
       0,
       0,
       Place::kCentred,
       {{"Label2", "文件/data/a.txt\r\n已经存在．是否要覆盖？", 23, 22, 200, 30,
         Text::kWholeWidth},
        {"CheckBox1", "不再提示", 20, 55, 73, 14, Text::kWholeWidth},
        {"BitBtn1", "是Y", 11, 87, 65, 21, Text::kWhole},
        {"BitBtn2", "否N", 85, 87, 68, 21, Text::kWhole},
        {"BitBtn3", "取消(C)", 160, 87, 76, 21, Text::kWhole}},
       "BitBtn1"},
      {"the message pop-up", popup, "one", 250, 158, 0, 0, Place::kBottomRight, {}, ""},
  };

  const platform::ui::Desktop desktop = platform::ui::Ui().GetDesktop();
  EXPECT_EQ(desktop.screen_width, kScreenWidth);
  EXPECT_EQ(desktop.work_bottom, kWorkBottom) << "the window manager keeps the taskbar's band";
  EXPECT_GT(desktop.frame_height, 0) << "the window manager's frame is known before showing";

  for (const WindowLook& look : looks) {
    SCOPED_TRACE(look.what);
    const gtk::WindowState s = look.show();
    ASSERT_TRUE(Framed(s));
    EXPECT_EQ(s.title, look.title);
    if (look.client_width > 0) {
      EXPECT_EQ(s.client_width, look.client_width);
      EXPECT_EQ(s.client_height, look.client_height);
    }
    if (look.outer_width > 0) {
      EXPECT_EQ(s.outer_width, look.outer_width);
      EXPECT_EQ(s.outer_height, look.outer_height);
    }
    // The frame is what the desktop says a dialog's frame is.
    EXPECT_EQ(s.outer_width - s.client_width, desktop.frame_width);
    EXPECT_EQ(s.outer_height - s.client_height, desktop.frame_height);
    if (look.place == Place::kCentred) {
      EXPECT_EQ(s.x, (kScreenWidth - s.outer_width) / 2);
      EXPECT_EQ(s.y, (kScreenHeight - s.outer_height) / 2);
    } else {
      // 5 pixels from the screen's right edge and 1 above the work area's bottom, frame and all.
      EXPECT_EQ(s.x + s.outer_width, kScreenWidth - 5);
      EXPECT_EQ(s.y + s.outer_height, kWorkBottom - 1);
    }
    EXPECT_TRUE(s.keep_above) << "the window manager does not keep it on top";
    EXPECT_FALSE(s.allowed_actions.empty()) << "the window manager names what may be done";
    for (const char* action : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"}) {
      EXPECT_EQ(s.allowed_actions.count(action), 0u) << action << " is allowed";
    }
    // A dialog's default button has the focus; elsewhere the focus is wherever the toolkit
    // put it.
    if (!look.focus.empty()) {
      EXPECT_EQ(s.focus, look.focus);
    }
    EXPECT_EQ(s.default_button, look.focus);
    for (const ControlLook& c : look.controls) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(s.controls.count(c.name), 1u);
      EXPECT_EQ(s.controls.at(c.name), c.text);
      if (c.text.empty()) {
        EXPECT_EQ(s.boxes.count(c.name), 0u) << "hidden";
        continue;
      }
      ASSERT_EQ(s.boxes.count(c.name), 1u);
      const gtk::ControlBox& box = s.boxes.at(c.name);
      EXPECT_EQ(box.left, c.left);
      EXPECT_EQ(box.top, c.top);
      if (c.width >= 0) {
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.height, c.height);
      }
      EXPECT_FALSE(box.ellipsized);
      const bool whole_width = box.text_left >= box.left &&
                               box.text_left + box.text_width <= box.left + box.width;
      const bool whole_height = box.text_top >= box.top &&
                                box.text_top + box.text_height <= box.top + box.height;
      const bool as_drawn = c.lies == Text::kWhole     ? whole_width && whole_height
                            : c.lies == Text::kCut     ? !(whole_width && whole_height)
                                                       : whole_width;
      EXPECT_TRUE(as_drawn) << "text " << box.text_left << "," << box.text_top << " "
                            << box.text_width << "x" << box.text_height << " in box " << box.left
                            << "," << box.top << " " << box.width << "x" << box.height;
      EXPECT_LE(box.left + box.width, s.client_width);
      EXPECT_LE(box.top + box.height, s.client_height);
    }
  }
}

}  // namespace
}  // namespace qv
