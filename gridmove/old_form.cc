#include "gridmove/old_form.h"

#include <array>
#include <stdexcept>

#include "gridmove/grid_save.h"
#include "gridmove/temp_file.h"
#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace qv::gridmove {
namespace {

// Both grids use 宋体 with 12-pixel characters in the GB2312 character set, default row
// height 18, no footers, no right columns, a hidden floating footer styled as the last row and
// top-aligned cell text.
void ApplyCommonLook(Grid& grid) {
  GridLook& look = grid.Look();
  look.font.name = platform::Ansi("宋体");
  look.font.height = 12;
  look.font.charset = 134;
  look.fixed_font = look.font;
  look.cell_valign = TextVAlignment::kTop;
  look.footer_style = FooterStyle::kLastRow;
  grid.SetFixedFooters(0);
  grid.SetFixedRightCols(0);
  grid.SetFloatingFooterVisible(false);
}

void SetUpGrid1(Grid& grid) {
  ApplyCommonLook(grid);
  grid.SetFixedCols(1);
  grid.SetFixedRows(1);
  grid.SetColWidth(0, 20);
  grid.SetColWidth(1, 44);
  grid.Look().word_wrap = false;
  grid.Look().grid_line_width = 1;
}

void SetUpTemplate(Grid& grid) {
  ApplyCommonLook(grid);
  grid.SetFixedCols(0);
  grid.SetFixedRows(1);
  grid.SetColWidth(0, 113);
  grid.SetColWidth(1, 48);
  grid.SetColWidth(2, 3);
  grid.SetCell(0, 0, platform::Ansi("选用的材料价格表"));
  grid.SetCell(1, 0, platform::Ansi("百分比%"));
  grid.Look().word_wrap = true;
  grid.Look().grid_line_width = 0;
  // Column stretching widens column 0 only when a window is sized; the template is never
  // shown, so column 0 keeps its designed width of 113.
  grid.Look().column_stretch = true;
}

// The grid name and the entry strings are written as zero-terminated fields; a zero byte
// inside would end the field early and shift everything after it.
void RefuseZeroBytes(std::string_view text, const char* what) {
  if (text.find('\0') != std::string_view::npos) {
    throw std::invalid_argument(std::string(what) + " holds a zero byte");
  }
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         platform::FindAnyChar(name, platform::kPathSeparators) == std::string_view::npos;
}

}  // namespace

TOldFrm::TOldFrm() : grid1_(2, 2), gridjgb_(3, 2) {
  SetUpGrid1(grid1_);
  SetUpTemplate(gridjgb_);
  FormCreate();
}

TOldFrm::~TOldFrm() { FormDestroy(); }

std::string_view TOldFrm::Caption() const {
  static const std::string caption = platform::Ansi("旧程序窗体");
  return caption;
}

void TOldFrm::FormCreate() {
  current_grid_ = &grid1_;
  for (int32_t c = 1; c < gridjgb_.ColCount(); ++c) gridjgb_.SetColWidth(c, 0);
  output_ = std::make_unique<std::string>();
  directory_ = std::make_unique<std::string>();
  grid_data_ = std::make_unique<std::string>();
}

void TOldFrm::FormDestroy() {
  output_.reset();
  directory_.reset();
  grid_data_.reset();
}

void TOldFrm::SaveGrid(std::string_view name, bool placeholder, bool use_template) {
  if (placeholder) {
    SavePlaceholder(directory_.get(), *grid_data_);
    return;
  }
  RefuseZeroBytes(name, "the grid name");
  Grid& grid = use_template ? gridjgb_ : grid1_;
  // The grid has no window; the record's window ID is 0.
  constexpr int32_t kNoWindow = 0;
  gridmove::SaveGrid(grid, name, kNoWindow, directory_.get(), grid_data_.get(),
                     [](int32_t col, int32_t row) {
                       platform::ui::ShowNotice(std::to_string(col) + "," + std::to_string(row),
                                                "Gridmove", platform::ui::Icon::kError);
                     });
}

void TOldFrm::SaveZxgc() {
  output_->clear();
  directory_->clear();
  grid_data_->clear();
}

int32_t TOldFrm::EndZxgc(std::string_view folder, std::span<const std::string> strings) {
  if (strings.size() < 1 + kTempFileStrings) {
    throw std::invalid_argument("the entry strings must be at least 13, got " +
                                std::to_string(strings.size()));
  }
  for (size_t i = 1; i <= kTempFileStrings; ++i) RefuseZeroBytes(strings[i], "an entry string");
  const std::string& file_name = strings[1];
  // The name comes from the old project: it must name a file inside the folder.
  if (!IsPlainFileName(file_name)) {
    throw std::invalid_argument("temporary file name '" + file_name + "' is not a plain name");
  }
  std::array<std::string, kTempFileStrings> header;
  header[0] = ReferenceName(file_name, strings[2]);
  header[1] = file_name;
  for (size_t i = 2; i < kTempFileStrings; ++i) header[i] = strings[i + 1];
  // Start from an empty output stream, so that a repeated call never leaves an old tail. The
  // grid data (nearly all of the file) goes to the file straight from its own stream after the
  // head; a copy of it in the output stream would cost its size again in memory and time.
  output_->clear();
  WriteTempFileHead(header, *directory_, grid_data_->size(), output_.get());

  if (!platform::DirectoryExists(folder)) platform::CreateDirectories(folder);
  if (!platform::DirectoryExists(folder)) {
    SaveZxgc();
    return kEndZxgcFolderMissing;
  }
  platform::FileWriter file(std::string(folder) + file_name);
  file.Write(output_->data(), output_->size());
  file.Write(grid_data_->data(), grid_data_->size());
  file.Commit();
  return kEndZxgcWritten;
}

}  // namespace qv::gridmove
