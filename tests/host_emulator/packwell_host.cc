#include "tests/host_emulator/packwell_host.h"

namespace qv::host {
namespace {

void Record(double percent) { HeardProgress().push_back(percent); }

}  // namespace

const std::vector<std::string>& PackwellExportNames() {
  static const std::vector<std::string> names = {
      "qvsZipDIR",        "qvsZipFilesShow",    "qvsExtZipFilesShow", "qvsZipFile",
      "qvsZipFileList",   "qvsUnzipFile",       "zipTBFile",          "unzipTBFile",
      "zipqvgcFile",      "zipqvgcFilelist",    "unzipqvgcFile",      "ZipQvGcFile_Old",
      "Xr_UnzipQvgcFile", "ZipQvGcFile_2014",   "UnzipQvgcFile_2014", "IZipFileList",
      "IUnzipFile"};
  return names;
}

std::vector<double>& HeardProgress() {
  static std::vector<double> heard;
  return heard;
}

ProgressRoutine RecordingProgress() { return &Record; }

List* PackwellHost::ListOf(const Texts& texts) {
  return texts ? arena_.StringList(*texts) : nullptr;
}

int32_t PackwellHost::ZipqvgcFile(OwnerWindow owner, std::string_view header,
                                  const std::string& output, const std::string& folder,
                                  const std::string& message, const Texts& expected, bool show,
                                  bool subfolders) {
  auto* fn = packwell_.Export<packwell_fn::zipqvgcFile>("zipqvgcFile");
  return fn(owner, arena_.String(header), arena_.String(output), arena_.String(folder),
            arena_.String(message), ListOf(expected), show ? 1 : 0, subfolders ? 1 : 0);
}

int32_t PackwellHost::ZipqvgcFilelist(OwnerWindow owner, std::string_view header,
                                      const std::string& output, const std::string& message,
                                      const Texts& files, bool show, int32_t keep_existing) {
  auto* fn = packwell_.Export<packwell_fn::zipqvgcFilelist>("zipqvgcFilelist");
  return fn(owner, arena_.String(header), arena_.String(output), arena_.String(message),
            ListOf(files), show ? 1 : 0, keep_existing);
}

int32_t PackwellHost::UnzipqvgcFile(OwnerWindow owner, const std::string& project,
                                    const std::string& target, const std::string& message,
                                    int32_t header_length, bool show, const Texts& entries,
                                    bool subfolders, bool keep_folders) {
  auto* fn = packwell_.Export<packwell_fn::unzipqvgcFile>("unzipqvgcFile");
  return fn(owner, arena_.PChar(project), arena_.PChar(target), arena_.PChar(message),
            header_length, show ? 1 : 0, ListOf(entries), subfolders ? 1 : 0, 0,
            keep_folders ? 1 : 0);
}

int32_t PackwellHost::ZipQvGcFileOld(std::string_view header, const std::string& folder,
                                     const std::string& output, const Texts& expected,
                                     ProgressRoutine progress) {
  auto* fn = packwell_.Export<packwell_fn::ZipQvGcFile_Old>("ZipQvGcFile_Old");
  return fn(arena_.String(header), arena_.String(folder), arena_.String(output),
            ListOf(expected), progress);
}

int32_t PackwellHost::XrUnzipQvgcFile(const std::string& project, const std::string& target,
                                      int32_t header_length, ProgressRoutine progress,
                                      const Texts& entries, bool subfolders, bool keep_folders) {
  auto* fn = packwell_.Export<packwell_fn::Xr_UnzipQvgcFile>("Xr_UnzipQvgcFile");
  return fn(0, arena_.PChar(project), arena_.PChar(target), 0, header_length, progress,
            ListOf(entries), subfolders ? 1 : 0, 0, keep_folders ? 1 : 0);
}

}  // namespace qv::host
