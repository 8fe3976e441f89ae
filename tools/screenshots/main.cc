// qv_screenshots OUT_DIR: draws every window of the components with the GTK backend on the
// display in DISPLAY and saves each as a PNG file in OUT_DIR: the notifier's list page and
// pop-up, the progress window in both layouts during real packs, the overwrite question, the
// open-file dialog and a message box.
// scripts/screenshots.sh runs it on an X server of its own.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "notifier/environment.h"
#include "notifier/global.h"
#include "notifier/mainform.h"
#include "packwell/file_ext_dlg.h"
#include "packwell/file_progress.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "platform/ui_gtk.h"
#include "tests/support/local_http_server.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;
namespace gtk = qv::platform::ui::gtk;
using qv::platform::Ansi;

// The condition is checked before each round, so a condition that is already true returns at once;
// each round runs every pending default-context event and then sleeps 5 ms. Returns false once the
// deadline has passed.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void PumpFor(std::chrono::milliseconds time) {
  // The condition is never true, so this pumps for the whole time and the false result is dropped.
  PumpUntil([] { return false; }, time);
}

// Incremented by Save and by ProgressWindows; main exits with 1 when it is nonzero.
int g_failures = 0;

// Callers pass window 0 with a title for dialogs that have no id of their own here, and an id with
// an empty title for component windows.
void Save(int32_t window, const std::string& title, const std::string& path) {
  if (gtk::Snapshot(window, title, path)) {
    std::printf("%s\n", path.c_str());
  } else {
    std::fprintf(stderr, "qv_screenshots: %s could not be taken\n", path.c_str());
    ++g_failures;
  }
}

// The screen's own desktop, with no estimating program to wait for.
class ScreenEnvironment : public qv::notifier::SystemEnvironment {
 public:
  bool HostRunning() override { return true; }
};

void NotifierWindows(const std::string& out, const qv::testing::ScratchFolder& scratch) {
  qv::testing::LocalHttpServer server;
  // Only the first message's page is served; the addresses of the other two have no handler on
  // this server.
  server.server().Get("/msg/0412.htm", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        Ansi("<html><body style=\"font-size:12px\"><b>造价软件升级通知</b><p>新版清单计价规范"
             "已发布，请及时升级到最新版本。</p></body></html>"),
        "text/html; charset=GBK");
  });
  qv::notifier::AppState state;
  state.paths = qv::notifier::InitPaths(scratch.path() + "/");
  qv::platform::CreateDirectories(scratch.path() + "/bg");
  // A bullet image: a small blue square.
  GdkPixbuf* bullet = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(bullet, 0x3366ccff);
  gdk_pixbuf_save(bullet, state.paths.bullet_image.c_str(), "jpeg", nullptr, nullptr);
  g_object_unref(bullet);
  std::string messages;
  const char* contents[] = {"造价软件升级通知", "2024年定额解释汇编", "材料价格信息（第三期）"};
  for (int i = 0; i < 3; ++i) {
    const std::string id = std::to_string(i + 1);
    const std::string address =
        i == 0 ? server.base() + "msg/0412.htm" : server.base() + "msg/" + id + ".htm";
    messages += "<Msg-" + id + " MsgId=\"" + id + "\" MsgTitle=\"" + Ansi(contents[i]) +
                "\" MsgAddress=\"" + address + "\" MsgContent=\"" + Ansi(contents[i]) + "\"/>";
  }
  qv::platform::WriteWholeFile(state.paths.new_msg_xml,
                               "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs>" + messages +
                                   "</Msgs>\n");
  ScreenEnvironment env;
  qv::notifier::Tf_qvmsgmainform form(env, state, {"http://127.0.0.1:1/"});
  form.FormShow();
  const int32_t main = form.window_id();
  // The list is ready once the window is mapped and its page shows three links, one per message;
  // 1500 ms more give it time to finish drawing.
  PumpUntil([&] {
    auto s = gtk::Inspect(main);
    return s && s->mapped && gtk::EvaluateInWebView(main, "document.links.length") == "3";
  });
  PumpFor(1500ms);
  Save(main, "", out + "/lumenote_list.png");

  form.popups().OpenFromLink(server.base() + "msg/0412.htm");
  const int32_t popup = form.popups().open()->window_id();
  // The pop-up is saved only once it has fully faded in (opacity 1.0) and its page has finished
  // loading.
  PumpUntil([&] {
    auto s = gtk::Inspect(popup);
    return s && s->opacity >= 1.0 &&
           gtk::EvaluateInWebView(popup, "document.readyState") == "complete";
  });
  PumpFor(300ms);
  Save(popup, "", out + "/lumenote_popup.png");
  form.popups().Destroy();
  form.popups().Reap();
}

// Packs `files` files of random bytes and saves the window once the run has drawn a part of it.
void ProgressWindows(const std::string& out, const qv::testing::ScratchFolder& scratch) {
  qv::platform::CreateDirectories(scratch.path() + "/src");
  // A fixed seed gives the same sixteen 1 MiB files on every run; the cast keeps the low byte of
  // each 32-bit draw.
  std::mt19937 random(11);
  std::string bytes(1 << 20, '\0');
  for (int i = 0; i < 16; ++i) {
    for (char& c : bytes) c = static_cast<char>(random());
    qv::platform::WriteWholeFile(scratch.path() + "/src/" + Ansi("工程数据") + std::to_string(i) +
                                     ".dat",
                                 bytes);
  }
  for (const bool compact : {false, true}) {
    qv::packwell::Tmain window(qv::platform::ui::Ui(), 0, 0);
    const std::string path = out + (compact ? "/packwell_progress_compact.png"
                                            : "/packwell_progress.png");
    struct Shot {
      int32_t id;
      std::string path;
      bool taken = false;
    } shot{window.window_id(), path};
    // This timer checks the window every 50 ms and saves it once, when Gauge2 reaches 30 or more;
    // it keeps running until it is removed after the pack, before shot goes out of scope.
    const guint source = g_timeout_add(50, [](gpointer data) -> gboolean {
      auto* s = static_cast<Shot*>(data);
      auto state = gtk::Inspect(s->id);
      if (s->taken || !state || !state->mapped) return G_SOURCE_CONTINUE;
      const std::string gauge = state->controls["Gauge2"];
      // atoi stops at the percent sign, e.g. "45%" gives 45, while an empty gauge or "0%" is
      // skipped.
      if (gauge.empty() || gauge == "0%" || std::atoi(gauge.c_str()) < 30) return G_SOURCE_CONTINUE;
      s->taken = true;
      Save(s->id, "", s->path);
      return G_SOURCE_CONTINUE;
    }, &shot);
    // The compact layout takes its job through the Job fields and runs modally; the full layout is
    // shown and packs through PackFolder.
    if (compact) {
      window.UseCompactLayout(Ansi("正在保存工程文件，请稍候......"), 1);
      window.JobTarget = scratch.path() + "/compact.zip";
      window.JobSource = scratch.path() + "/src";
      window.JobRecurse = true;
      window.JobByFolder = true;
      window.ShowModal();
    } else {
      window.Show();
      window.PackFolder(scratch.path() + "/full.zip", scratch.path() + "/src", true);
    }
    g_source_remove(source);
    if (!shot.taken) {
      std::fprintf(stderr, "qv_screenshots: %s was not drawn during the run\n", path.c_str());
      ++g_failures;
    }
  }
}

// The overwrite question, answered by its close box once it is saved.
void QuestionDialog(const std::string& out) {
  qv::packwell::TDlg dialog(qv::platform::ui::Ui(), 0);
  struct Shot {
    int32_t id;
    std::string path;
  } shot{dialog.window_id(), out + "/packwell_question.png"};
  // Fires once after 700 ms: it saves the dialog and then closes it through its close box. Ask
  // must keep the main loop running until then, since shot lives only in this function.
  g_timeout_add(700, [](gpointer data) -> gboolean {
    auto* s = static_cast<Shot*>(data);
    Save(s->id, "", s->path);
    gtk::RequestClose(s->id);
    return G_SOURCE_REMOVE;
  }, &shot);
  dialog.Ask(Ansi("D:\\工程\\2024\\清单.xls"));
}

// Answers every dialog box that is open as its close box would.
void CloseDialogs() {
  // The list holds the toplevel windows without taking references to them, so only the list itself
  // is freed.
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it != nullptr; it = it->next) {
    if (GTK_IS_DIALOG(it->data)) gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_DELETE_EVENT);
  }
  g_list_free(all);
}

// The open-file dialog of the takeoff export, in a folder with a statistics database.
void FileDialog(const std::string& out, const qv::testing::ScratchFolder& scratch) {
  // One .tqk file gives the dialog a matching entry to list; its content does not matter.
  qv::platform::WriteWholeFile(scratch.path() + "/" + Ansi("工程统计库") + ".tqk", "x");
  struct Shot {
    std::string path;
  } shot{out + "/takeport_file_dialog.png"};
  // After 1500 ms the dialog is found by its title, saved and then closed, so that
  // ChooseFileToOpen returns.
  g_timeout_add(1500, [](gpointer data) -> gboolean {
    Save(0, "选择数据库路径--TQK统计库", static_cast<Shot*>(data)->path);
    CloseDialogs();
    return G_SOURCE_REMOVE;
  }, &shot);
  qv::platform::ui::OpenFileRequest request;
  request.title = Ansi("选择数据库路径--TQK统计库");
  // Description and pattern pairs separated by "|", ended by "||".
  request.filter = "TQK Files (*.tqk)|*.tqk|All Files (*.*)|*.*||";
  request.initial_name = scratch.path();
  request.must_exist = false;
  qv::platform::ui::Ui().ChooseFileToOpen(request);
}

void MessageBox(const std::string& out) {
  struct Shot {
    std::string path;
  } shot{out + "/message_box.png"};
  // After 700 ms the box is found by its caption, saved and closed, so that ShowMessage returns.
  g_timeout_add(700, [](gpointer data) -> gboolean {
    auto* s = static_cast<Shot*>(data);
    Save(0, "Packwell", s->path);
    CloseDialogs();
    return G_SOURCE_REMOVE;
  }, &shot);
  qv::platform::ui::MessageBoxRequest request;
  request.caption = "Packwell";
  request.text = Ansi("文件 D:\\工程\\清单.zip 已经存在，是否覆盖？");
  request.buttons = qv::platform::ui::Buttons::kYesNoCancel;
  request.icon = qv::platform::ui::Icon::kQuestion;
  qv::platform::ui::Ui().ShowMessage(request);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 for wrong usage, 1 for no display or any window not saved.
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_screenshots OUT_DIR\n");
    return 2;
  }
  if (!qv::platform::ui::SelectUi("gtk")) {
    std::fprintf(stderr, "qv_screenshots: no display (DISPLAY) can be opened\n");
    return 1;
  }
  const std::string out = argv[1];
  qv::platform::CreateDirectories(out);
  {
    // Each step that writes files gets its own scratch folder, scoped to that step alone.
    qv::testing::ScratchFolder scratch;
    NotifierWindows(out, scratch);
  }
  {
    qv::testing::ScratchFolder scratch;
    ProgressWindows(out, scratch);
  }
  // The question dialog and the message box need no files, so they run without a scratch folder.
  QuestionDialog(out);
  {
    qv::testing::ScratchFolder scratch;
    FileDialog(out, scratch);
  }
  MessageBox(out);
  return g_failures == 0 ? 0 : 1;
}
