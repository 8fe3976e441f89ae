// qvhost convert: converts a described old project into a project file, driving libGridmove
// through its exports as the estimating program does: O_InitConvert; per file entry
// O_SaveZxgc, per table the loading calls, O_JjbXg where asked and O_SaveGrid, then
// O_EndZxgc; after the last entry O_SaveGc; O_FreeConvert.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "tests/host_emulator/gridmove_host.h"
#include "tools/qvhost/command.h"
#include "tools/qvhost/project_description.h"

namespace qv::tools {
namespace {

// A failing export: its name and result.
class ExportFailed : public std::runtime_error {
 public:
  ExportFailed(const std::string& name, int32_t result, const std::string& where)
      : std::runtime_error(name + " returned " + std::to_string(result) + " (" + where + ")") {}
};

void Check(const char* name, int32_t result, const std::string& where) {
  if (result != 0) throw ExportFailed(name, result, where);
}

// The progress bar: the conversion of the file entries fills the first part, the packing
// (reported through O_SaveGc's progress routine) the rest.
class ProgressBar {
 public:
  static constexpr double kConvertShare = 30;

  ProgressBar() : window_(platform::ui::Ui().NewWindow("TConvert")) {
    window_->Set("", "Caption", platform::Ansi("转换旧工程"));
    window_->Show();
    current_ = this;
  }
  ~ProgressBar() {
    current_ = nullptr;
    window_->Hide();
  }
  void Set(double percent) {
    const int p = static_cast<int>(percent);
    if (p == shown_) return;
    shown_ = p;
    window_->Set("Gauge1", "Progress", std::to_string(p));
  }
  // The host's progress routine for the packing.
  static void Packing(double percent) {
    if (current_ != nullptr) current_->Set(kConvertShare + percent * (100 - kConvertShare) / 100);
  }

 private:
  static inline ProgressBar* current_ = nullptr;
  std::unique_ptr<platform::ui::Window> window_;
  int shown_ = -1;
};

void SendRows(host::GridmoveHost& host, const RowTexts& rows, std::optional<int32_t> check_col,
              const std::string& where) {
  std::vector<const char*> values;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t row = rows.number(i);
    rows.Values(i, &values);
    const int32_t result = check_col ? host.SendRowClbTexts(row, values, *check_col)
                                     : host.SendRowTexts(row, values);
    // The place is named only for a failure.
    if (result != 0) {
      Check(check_col ? "O_SendRow_Clb" : "O_SendRow", result,
            where + ", row " + std::to_string(row));
    }
  }
}

void LoadAndSave(host::GridmoveHost& host, const TableSpec& t, const std::string& where) {
  if (t.placeholder || t.use_template) {
    Check("O_SaveGrid", host.SaveGrid(t.name, t.placeholder, t.use_template), where);
    return;
  }
  Check("O_SetGridHead", host.SetGridHead(t.fixed_cols, t.fixed_rows, t.cols, t.widths), where);
  SendRows(host, t.head_rows, std::nullopt, where);
  if (!t.merges.empty()) Check("O_SetGridMerge", host.SetGridMerge(t.merges), where);
  if (t.head_height) {
    Check("O_ResetFixedRowHeight", host.ResetFixedRowHeight(*t.head_height), where);
  }
  SendRows(host, t.rows, t.check_col, where);
  if (t.footers) Check("O_SetGridFoot", host.SetGridFoot(*t.footers), where);
  if (!t.auto_width.empty()) Check("O_AutoColWidth", host.AutoColWidth(t.auto_width), where);
  if (t.remove_check) Check("O_RemoveCheck", host.RemoveCheck(), where);
  if (t.calc) {
    const CalcSpec& c = *t.calc;
    Check("O_JjbXg", host.JjbXg(c.ref_col, c.expr_col, c.mark_col, c.expr_table, c.ref_table),
          where);
  }
  Check("O_SaveGrid", host.SaveGrid(t.name, false, false), where);
}

// Shown to a person: UTF-8.
std::string Utf8(const std::string& ansi) { return platform::AnsiToUtf8Lossy(ansi); }

int RunConvert(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string keep_folder;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--folder") {
      if (i + 1 >= args.size()) throw UsageError("--folder needs a value");
      keep_folder = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      throw UsageError("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) throw UsageError("expected DESCRIPTION and OUTPUT");
  const std::string description_path = platform::Utf8ToAnsi(positional[0]);
  const std::string output = platform::Utf8ToAnsi(positional[1]);

  Description d;
  try {
    d = ReadDescription(description_path);
  } catch (const DescriptionError& e) {
    throw std::runtime_error(positional[0] + ": " + e.what());
  }

  // The output's folder must be there: the run makes no folder it would not keep.
  const std::string output_folder = platform::ParentPath(output);
  if (!output_folder.empty() && !platform::DirectoryExists(output_folder)) {
    throw std::runtime_error("the folder of " + positional[1] + " does not exist");
  }

  // The project folder: the one asked for (kept), or a fresh one beside the output that goes
  // when the conversion ends. Whatever folder the run makes goes again when it fails.
  std::string folder = keep_folder.empty() ? "" : platform::Utf8ToAnsi(keep_folder);
  const bool temporary_folder = folder.empty();
  if (temporary_folder) folder = platform::SiblingTempPath(output);
  folder = platform::WithTrailingSeparator(folder);
  std::string made;  // the outermost folder this run makes
  for (std::string p = folder; !p.empty() && !platform::DirectoryExists(p);
       p = platform::ParentPath(p)) {
    made = p;
  }
  struct RemoveFolder {
    std::string path;
    bool kept = false;
    ~RemoveFolder() {
      if (!path.empty() && !kept) platform::DeleteTree(path);
    }
  } remove_folder{made};
  if (!platform::CreateDirectories(folder)) {
    throw std::runtime_error("cannot create the project folder " + Utf8(folder));
  }
  size_t entries = 0, done = 0;
  for (const auto& f : d.tables) entries += f.size();
  host::Deliverable gridmove("Gridmove");
  host::GridmoveHost host(gridmove);
  ProgressBar bar;
  for (size_t fi = 0; fi < d.project.folders.size(); ++fi) {
    const host::FolderEntrySpec& f = d.project.folders[fi];
    for (size_t ei = 0; ei < f.files.size(); ++ei) {
      const host::FileEntrySpec& e = f.files[ei];
      const std::string where = "folder " + Utf8(f.folder_name) + ", file " + Utf8(e.file_name);
      Check("O_SaveZxgc", host.SaveZxgc(), where);
      const auto& tables = d.tables[fi][ei];
      for (size_t ti = 0; ti < tables.size(); ++ti) {
        LoadAndSave(host, tables[ti], where + ", table " + Utf8(tables[ti].name));
      }
      std::vector<std::string> strings(13);
      strings[1] = e.file_name;
      strings[2] = e.ref_name;
      strings[3] = e.caption;
      for (size_t i = 0; i < e.attrs.size(); ++i) strings[4 + i] = e.attrs[i];
      Check("O_EndZxgc", host.EndZxgc(folder + f.folder_name + platform::PathSeparator(), strings),
            where);
      bar.Set(ProgressBar::kConvertShare * static_cast<double>(++done) /
              static_cast<double>(entries));
    }
  }
  Check("O_SaveGc",
        host.SaveGc(d.project, platform::AnsiToUtf16(folder), platform::AnsiToUtf16(output),
                    &ProgressBar::Packing),
        "project file " + positional[1]);
  bar.Set(100);
  remove_folder.kept = !temporary_folder;
  return 0;
}

}  // namespace

Command ConvertCommand() {
  return {"convert", "[--folder DIR] DESCRIPTION OUTPUT",
          "convert the old project described in the JSON file DESCRIPTION into the project "
          "file OUTPUT through libGridmove (temporary files in DIR, kept, or in a folder beside "
          "OUTPUT that is removed); see samples/",
          RunConvert};
}

}  // namespace qv::tools
