// The open-file dialog drawn with GTK: a file chooser with the request's title, filters and
// starting place, modal to the newest window of ours that is on the screen.
#include <gtk/gtk.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui_gtk.h"

namespace qv::platform::ui::gtk {
namespace {

struct Filter {
  std::string label;  // ANSI
  std::vector<std::string> patterns;
};

// "label|patterns|label|patterns||", the patterns of one pair joined by ';'.
std::vector<Filter> ParseFilter(std::string_view filter) {
  std::vector<Filter> filters;
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < filter.size()) {
    size_t bar = FindChar(filter, '|', start);
    if (bar == std::string_view::npos) bar = filter.size();
    if (bar == start) break;  // "||" ends the list
    fields.emplace_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    Filter f{fields[i], {}};
    size_t from = 0;
    const std::string& list = fields[i + 1];
    while (from <= list.size()) {
      size_t semicolon = FindChar(list, ';', from);
      if (semicolon == std::string::npos) semicolon = list.size();
      std::string pattern = list.substr(from, semicolon - from);
      while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
      if (!pattern.empty()) f.patterns.push_back(pattern);
      from = semicolon + 1;
    }
    filters.push_back(f);
  }
  return filters;
}

// A pattern (UTF-8) as GTK matches it: "*.*" is every file, and letters match either case as
// they do on the system the patterns were written for. No byte of a UTF-8 multi-byte character
// is below 0x80, so only ASCII letters are widened.
std::string GtkPattern(const std::string& pattern) {
  if (pattern == "*.*") return "*";
  std::string out;
  for (const char c : pattern) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// The newest of our windows that is on the screen, to keep the dialog above; null for none.
GtkWindow* NewestShownWindow() {
  GtkWindow* newest = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it != nullptr; it = it->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(it->data)) && !GTK_IS_DIALOG(it->data)) {
      newest = GTK_WINDOW(it->data);
    }
  }
  g_list_free(all);
  return newest;
}

// Adds the default extension to a chosen name that has none.
std::string WithExtension(std::string path, std::string_view extension) {
  if (extension.empty()) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
  path += '.';
  path += extension.front() == '.' ? extension.substr(1) : extension;
  return path;
}

// Starts in the folder the initial name is or lies in, with the file chosen when it is there.
void SetStart(GtkFileChooser* chooser, const std::string& initial_name) {
  if (initial_name.empty()) return;
  std::string name;
  try {
    name = NativePath(initial_name);
  } catch (const CodePageError&) {
    return;
  }
  if (DirectoryExists(initial_name)) {
    gtk_file_chooser_set_current_folder(chooser, name.c_str());
  } else if (FileExists(initial_name)) {
    gtk_file_chooser_set_filename(chooser, name.c_str());
  } else if (const std::string folder = ParentPath(initial_name); DirectoryExists(folder)) {
    gtk_file_chooser_set_current_folder(chooser, NativePath(folder).c_str());
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_current_name(chooser, Screen(FileName(initial_name)).c_str());
    }
  }
}

// Says why a chosen name is not taken (text ANSI).
void Refuse(const std::string& text) {
  MessageBoxRequest box;
  box.caption = Ansi("打开");
  box.text = text;
  box.icon = Icon::kWarning;
  RunMessageBox(box);
}

}  // namespace

std::optional<std::string> RunFileChooser(const OpenFileRequest& request) {
  // The save action lets a new name be typed (without asking about overwriting), for requests
  // that accept one.
  const GtkFileChooserAction action =
      request.must_exist ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkWindow* owner = NewestShownWindow();
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(Screen(request.title).c_str(), owner, action, "取消(_C)",
                                  GTK_RESPONSE_CANCEL, "打开(_O)", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // The chooser sizes itself from its font when it is shown, which can be more than a small
  // screen holds; it keeps a size that fits.
  g_signal_connect_after(dialog, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                           gtk_window_resize(GTK_WINDOW(widget), 720, 480);
                         }),
                         nullptr);
  gtk_window_set_position(GTK_WINDOW(dialog),
                          owner != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  const std::vector<Filter> filters = ParseFilter(request.filter);
  for (size_t i = 0; i < filters.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, Screen(filters[i].label).c_str());
    for (const std::string& pattern : filters[i].patterns) {
      gtk_file_filter_add_pattern(filter, GtkPattern(Screen(pattern)).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    if (static_cast<int>(i) + 1 == request.filter_index)
      gtk_file_chooser_set_filter(chooser, filter);
  }
  SetStart(chooser, request.initial_name);

  std::optional<std::string> chosen;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (name == nullptr) continue;
    const std::string path = WithExtension(name, Screen(request.default_extension));
    g_free(name);
    // The chooser takes any typed name; one that must be there and is not is refused here, as
    // is one the system code page cannot hold, and the user chooses again.
    std::string ansi;
    try {
      ansi = AnsiPath(path);
    } catch (const CodePageError&) {
      Refuse(Ansi("文件名中有系统代码页不能表示的字符，请另选一个文件。"));
      continue;
    }
    if (request.must_exist && !FileExists(ansi)) {
      Refuse(ansi + Ansi("\n找不到文件。\n请检查文件名是否正确，然后再试一次。"));
      continue;
    }
    chosen = ansi;
    break;
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace qv::platform::ui::gtk
