// The GTK backend on an X server of the test's own: placement, always-on-top, opacity and its
// fades, a fully transparent window kept unmapped, web views (hovered link, new-window
// requests, completion, what they refuse to navigate to) and message boxes answered by a
// synthetic key press.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "platform/ui_gtk.h"

#include <webkit2/webkit2.h>
#include "tests/support/scratch_folder.h"
#include "tests/support/gtk_display.h"
#include "tests/support/xvfb.h"

namespace qv::platform::ui {
namespace {

using namespace std::chrono_literals;

using qv::testing::PumpFor;
using qv::testing::PumpUntil;

class GtkUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QV_NEED_GTK_DISPLAY();
  }

  std::unique_ptr<Window> NewShownWindow(int left, int top, int width, int height) {
    auto window = Ui().NewWindow("TTest");
    window->Set("", "ClientWidth", std::to_string(width));
    window->Set("", "ClientHeight", std::to_string(height));
    window->Set("", "Left", std::to_string(left));
    window->Set("", "Top", std::to_string(top));
    return window;
  }
  static gtk::WindowState State(const Window& window) {
    return gtk::Inspect(window.id()).value_or(gtk::WindowState{});
  }

};

TEST_F(GtkUiTest, PlacementSizeAndStayingOnTop) {
  auto window = NewShownWindow(40, 60, 326, 316);
  window->Set("", "Caption", Ansi("Qavel消息"));
  window->Set("", "StayOnTop", "1");
  window->Show();
  ASSERT_TRUE(PumpUntil([&] { return State(*window).mapped; }));
  const gtk::WindowState state = State(*window);
  EXPECT_EQ(state.title, "Qavel消息");
  EXPECT_EQ(state.x, 40);
  EXPECT_EQ(state.y, 60);
  EXPECT_EQ(state.client_width, 326);
  EXPECT_TRUE(state.keep_above);

  const Desktop desktop = Ui().GetDesktop();
  EXPECT_EQ(desktop.screen_width, 1280);
  EXPECT_EQ(desktop.screen_height, 800);
  EXPECT_EQ(desktop.work_bottom - desktop.work_top, 800) << "no panels on the test's display";
}

TEST_F(GtkUiTest, AFullyTransparentWindowStaysUnmappedUntilItIsGivenOpacity) {
  auto window = NewShownWindow(10, 10, 100, 80);
  window->Set("", "AlphaBlend", "1");
  window->Set("", "AlphaBlendValue", "0");
  window->Show();
  qv::testing::HandleEverything();
  EXPECT_FALSE(State(*window).mapped) << "opacity 0 is not invisible without a compositor";
  window->Set("", "AlphaBlendValue", "255");
  ASSERT_TRUE(PumpUntil([&] { return State(*window).mapped; }));
  EXPECT_DOUBLE_EQ(State(*window).opacity, 1.0);
}

TEST_F(GtkUiTest, FadesInAndOutOverTheirTimes) {
  auto window = NewShownWindow(500, 400, 250, 158);
  window->Set("", "AlphaBlend", "1");
  window->Set("", "AlphaBlendValue", "0");
  window->Set("", "AnimateWindow", "AW_BLEND 2000");
  const auto start = std::chrono::steady_clock::now();
  window->Show();
  // The page loads meanwhile and switches blending off: the fade goes on to full opacity.
  window->Set("", "AlphaBlend", "0");
  std::vector<double> values;
  ASSERT_TRUE(PumpUntil([&] {
    values.push_back(State(*window).opacity);
    return values.back() >= 1.0;
  }));
  const auto faded_in = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(State(*window).mapped);
  EXPECT_GE(faded_in, 1900ms);
  EXPECT_LT(values.front(), 0.1);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v > 0.3 && v < 0.7; }));

  window->Set("", "AnimateWindow", "AW_BLEND AW_HIDE 500");
  const auto hide_start = std::chrono::steady_clock::now();
  window->Hide();
  values.clear();
  ASSERT_TRUE(PumpUntil([&] {
    values.push_back(State(*window).opacity);
    return !State(*window).mapped;
  }));
  EXPECT_GE(std::chrono::steady_clock::now() - hide_start, 450ms);
  EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v > 0.1 && v < 0.9; }));
}

// A page with links written in the system's code page, as the list page is.
class GtkWebViewTest : public GtkUiTest {
 protected:
  void SetUp() override {
    GtkUiTest::SetUp();
    if (IsSkipped()) return;
    page_ = scratch_ / "page.html";
    WriteWholeFile(page_, Ansi(
        "<html><head><title>t</title></head><body style=\"margin:0\">"
        "<a id=\"a\" href=\"http://127.0.0.1:1/x y/&amp;中文.htm\" target=\"_bLank\">消息一</a><br>"
        "<a id=\"j\" href=\"javascript:document.title='ran'\" target=\"_bLank\">script</a>"
        "</body></html>"));
    window_ = NewShownWindow(100, 100, 326, 316);
    window_->SetEventHandler([this](const Event& e) { events_.push_back(e); });
    window_->Set("wb", "Navigate", page_);
    window_->Show();
  }

  bool Happened(const std::string& name, const std::string& arg) const {
    for (const Event& e : events_) {
      if (e.control == "wb" && e.name == name && e.arg == arg) return true;
    }
    return false;
  }
  int Count(const std::string& name) const {
    return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                          [&](const Event& e) { return e.name == name; }));
  }
  std::string Eval(const std::string& script) {
    return gtk::EvaluateInWebView(window_->id(), script);
  }
  // Moves the pointer onto the element `id` of the page.
  void PointAt(const std::string& id) {
    const int x = std::stoi(Eval("document.getElementById('" + id + "').getBoundingClientRect().left"));
    const int y = std::stoi(Eval("document.getElementById('" + id + "').getBoundingClientRect().top"));
    const gtk::WindowState state = State(*window_);
    qv::testing::RunCommand("xdotool mousemove " + std::to_string(state.x + x + 4) + " " +
                            std::to_string(state.y + y + 4));
  }

  qv::testing::ScratchFolder scratch_;
  std::string page_;
  std::unique_ptr<Window> window_;
  std::vector<Event> events_;
};

TEST_F(GtkWebViewTest, HoverClickAndCompletion) {
  ASSERT_TRUE(PumpUntil([&] { return Happened("DocumentComplete", "4"); }));
  EXPECT_EQ(Eval("document.title"), "t");

  PointAt("a");
  // Entities decoded, nothing percent-encoded, in the system's code page.
  const std::string address = Ansi("http://127.0.0.1:1/x y/&中文.htm");
  ASSERT_TRUE(PumpUntil([&] { return Happened("StatusTextChange", address); }));
  qv::testing::RunCommand("xdotool mousemove 5 5");
  ASSERT_TRUE(PumpUntil([&] { return events_.back().name == "StatusTextChange" && events_.back().arg.empty(); }));

  PointAt("a");
  qv::testing::RunCommand("xdotool click 1");
  ASSERT_TRUE(PumpUntil([&] { return Count("NewWindow2") == 1; }));
  qv::testing::HandleEverything();
  EXPECT_EQ(State(*window_).web_uri.rfind("file://", 0), 0u) << "the request itself is refused";

  // From the keyboard: the focused link reports its address and opens a request too.
  Eval("document.getElementById('a').focus()");
  qv::testing::RunCommand("xdotool key Return");
  ASSERT_TRUE(PumpUntil([&] { return Count("NewWindow2") == 2; }));
}

TEST_F(GtkWebViewTest, NoScriptAddressesAndNoOtherLocalFiles) {
  ASSERT_TRUE(PumpUntil([&] { return Happened("DocumentComplete", "4"); }));
  PointAt("j");
  qv::testing::RunCommand("xdotool click 1");
  // The address is dropped from the page or the click refused; either way nothing runs. The
  // click has reached the page before the script that reads the title.
  qv::testing::HandleEverything();
  EXPECT_EQ(Eval("document.title"), "t") << "a javascript: address ran";

  // The navigation is decided (and refused) in the decision about its address.
  struct Decisions {
    std::vector<std::string> uris;
  } decisions;
  const guint signal = g_signal_lookup("decide-policy", G_OBJECT_TYPE(gtk::WebViewOf(window_->id())));
  const gulong hook = g_signal_add_emission_hook(
      signal, 0,
      [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
        if (g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
          WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision));
          static_cast<Decisions*>(data)->uris.push_back(
              webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        }
        return TRUE;
      },
      &decisions, nullptr);
  Eval("location.href = 'file:///etc/hostname'");
  const bool decided = PumpUntil([&] {
    return std::find(decisions.uris.begin(), decisions.uris.end(), "file:///etc/hostname") !=
           decisions.uris.end();
  });
  g_signal_remove_emission_hook(signal, hook);
  ASSERT_TRUE(decided);
  qv::testing::HandleEverything();
  EXPECT_EQ(State(*window_).web_uri.rfind("file://" + page_, 0), 0u);
}

TEST_F(GtkUiTest, MessageBoxAnsweredByAKeyPress) {
  // The box runs its own loop; a helper presses the key once the box is on the screen.
  qv::testing::ActOnWindow helper("^Packwell$", {"key Escape"});
  MessageBoxRequest request;
  request.caption = "Packwell";
  request.text = Ansi("文件已存在，是否覆盖？");
  request.buttons = Buttons::kYesNoCancel;
  request.icon = Icon::kQuestion;
  EXPECT_EQ(Ui().ShowMessage(request), Answer::kCancel);
}

// Whether a widget or one inside it is a list that shows at least one row.
bool ListsARow(GtkWidget* widget) {
  if (GTK_IS_TREE_VIEW(widget)) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
    GtkTreeIter first;
    if (model != nullptr && gtk_tree_model_get_iter_first(model, &first)) return true;
  }
  if (!GTK_IS_CONTAINER(widget)) return false;
  bool found = false;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) { *static_cast<bool*>(data) |= ListsARow(child); },
      &found);
  return found;
}

// The open-file dialog answered by typing a path ('/' opens the place to type it in), once it
// lists the folder it opens in: before that, the typed name's completion is still being looked
// up in the background, and a Return can be lost to it.
TEST_F(GtkUiTest, FileDialogAnsweredByTypingAPath) {
  qv::testing::ScratchFolder scratch;
  const std::string existing = scratch / "data.tqk";
  WriteWholeFile(existing, "x");
  struct Case {
    bool must_exist;
    std::vector<qv::testing::WindowStep> steps;
    std::optional<std::string> chosen;
  };
  const qv::testing::WindowHolds listed{
      "the folder's files are listed", [](GtkWindow* window) { return ListsARow(GTK_WIDGET(window)); }};
  const auto typed = [&](const std::string& path) -> std::vector<qv::testing::WindowStep> {
    return {listed, "type '" + path + "'", "key Return"};
  };
  const Case cases[] = {
      {true, typed(existing), existing},
      // A new name is taken when the file need not exist, with the default extension added.
      // The chooser takes a typed new name only once its background work on the name has
      // ended, which it shows nowhere: the one pause of these steps waits for that.
      {false, {listed, "type '" + scratch / "new" + "'", "sleep 0.3", "key Return"},
       scratch / "new.tqk"},
      {true, {listed, "key Escape"}, std::nullopt},
      // A missing file is refused where one must exist, with a box that says so; the dialog
      // stays until cancelled (the first Escape leaves the typed name).
      {true,
       {listed, "type '" + scratch / "missing.tqk" + "'", "key Return",
        "search --sync --onlyvisible --name '^打开$' windowfocus --sync %1 key Return",
        "windowfocus --sync $W", "key Escape", "key Escape"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    OpenFileRequest request;
    request.title = Ansi("选择数据库路径");
    request.filter = "TQK Files (*.tqk)|*.tqk|All Files (*.*)|*.*||";
    request.default_extension = "tqk";
    request.initial_name = scratch.path();
    request.must_exist = c.must_exist;
    std::optional<std::string> chosen;
    {
      qv::testing::ActOnWindow user("^选择数据库路径$", c.steps);
      chosen = Ui().ChooseFileToOpen(request);
    }
    EXPECT_EQ(chosen, c.chosen) << std::get<std::string>(c.steps[1]);
    gdk_display_sync(gdk_display_get_default());
  }
}

}  // namespace
}  // namespace qv::platform::ui
