// The export entry.
#include "takeport/export_entry.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/ui.h"
#include "takeport/ascii_case.h"
#include "takeport/jet_route.h"
#include "takeport/report.h"
#include "takeport/wrapper_route.h"

namespace qv::takeport {
namespace {

constexpr size_t kHeaderSample = 30;
constexpr size_t kHeaderTextOffset = 4;

platform::ui::OpenFileRequest DatabaseDialog() {
  platform::ui::OpenFileRequest request;
  request.title = platform::Ansi("选择数据库路径--TQK统计库");
  request.filter = "TQK Files (*.tqk)|*.tqk|All Files (*.*)|*.*||";
  request.filter_index = 1;
  request.must_exist = false;
  request.show_read_only = false;
  return request;
}

// The header check of the chosen file. False (after showing why) when it cannot be read.
bool ReadHeaderKind(const std::string& path, bool* jet) {
  try {
    *jet = IsJetDatabaseFile(path);
    return true;
  } catch (const std::exception& e) {
    std::string reason;  // the OS's reason, UTF-8
    try {
      reason = platform::Utf16ToAnsiLossy(platform::Utf8ToUtf16(e.what()));
    } catch (const platform::CodePageError&) {
      reason = path;
    }
    ShowError(platform::Ansi("无法读取所选的数据库文件,没有导出:\n") + reason);
    return false;
  }
}

}  // namespace

ExportRoutes DefaultRoutes() { return ExportRoutes{ExportViaJet, ExportViaWrapper}; }

bool IsJetDatabaseFile(std::string_view path) {
  platform::FileReader reader(path);
  char header[kHeaderSample];
  size_t got = 0;
  while (got < kHeaderSample) {
    const size_t n = reader.Read(header + got, kHeaderSample - got);
    if (n == 0) break;
    got += n;
  }
  if (got == 0) return false;
  std::string text;
  for (size_t i = kHeaderTextOffset; i < got && header[i] != '\0'; ++i) {
    text += LowerLatin(header[i]);
  }
  return text.find("standard jet db") != std::string::npos;
}

bool RunExportEntry(char* buffer, const ExportRoutes& routes) {
  try {
    std::optional<std::string> chosen = platform::ui::Ui().ChooseFileToOpen(DatabaseDialog());
    if (!chosen) return true;
    const std::string& path = *chosen;
    if (path.find(".tqk") == std::string::npos) {
      ShowError(platform::Ansi("选择的数据库类型错误,请选择TQK统计库!"));
      return false;
    }
    if (path.size() + 1 > kPathBufferSize || path.find('\0') != std::string::npos) {
      ShowError(platform::Ansi("选择的数据库路径太长(最多259个字节),请把TQK统计库放到路径较短的文件夹中再选择!"));
      return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    bool jet = false;
    if (!ReadHeaderKind(path, &jet)) return false;
    // A route that stopped early has shown why; the caller must not take the exchange table
    // for a whole export.
    return (jet ? routes.jet : routes.wrapper)(path);
  } catch (...) {
    // A failure no step reports (out of memory, a coercion gone wrong) ends the export; the
    // exchange table cannot be trusted to be whole.
    return false;
  }
}

}  // namespace qv::takeport
