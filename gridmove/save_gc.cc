#include "gridmove/save_gc.h"

#include "platform/ansi_chars.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/ui.h"

namespace qv::gridmove {
namespace {

void ShowError(std::string_view ansi_text) {
  platform::ui::ShowNotice(ansi_text, "Gridmove", platform::ui::Icon::kError);
}

// The message for a missing temporary file, with the entry's caption and file name put in
// as bytes (they are ANSI already and are never read as a format).
std::string MissingTempFileText(const FileEntry& file) {
  const std::string before_caption = platform::Ansi("没有找到");
  const std::string before_name = platform::Ansi("的临时文件");
  const std::string after_name = platform::Ansi(",，保存文件失败。");
  return before_caption + file.Caption + before_name + file.FileName + after_name;
}

// Every file that must be in the archive, the index first; 0 when all are there, else 3 after
// the message for the first one missing.
int32_t CheckPresence(const ProjectTree& tree, const std::string& folder,
                      std::vector<std::string>* files) {
  const std::string index = folder + std::string(kIndexFileName);
  files->push_back(index);
  if (!platform::FileExists(index)) {
    ShowError(platform::Ansi("没有找到工程文件索引，保存文件失败。"));
    return kSaveGcFileMissing;
  }
  for (const FolderEntry& entry : tree.Folders) {
    for (const FileEntry& file : entry.Files) {
      std::string path = folder + entry.FolderName;
      path.push_back(platform::PathSeparator());
      path += file.FileName;
      files->push_back(path);
      if (!platform::FileExists(path)) {
        ShowError(MissingTempFileText(file));
        return kSaveGcFileMissing;
      }
    }
  }
  return kSaveGcPacked;
}

}  // namespace

int32_t SaveGc(const ProjectTree& tree, std::string folder, std::string_view project_file,
               ArchiveLibrary& library) {
  if (folder.size() > 1 && !platform::EndsWithChar(folder, platform::PathSeparator())) {
    folder.push_back(platform::PathSeparator());
  }
  const std::string header = BuildProjectHeader(tree.Folders.size());

  int32_t result = kSaveGcPacked;
  std::vector<std::string> files;
  std::string index;
  WriteProjectIndex(tree, &index);
  try {
    platform::WriteWholeFile(folder + std::string(kIndexFileName), index);
  } catch (const platform::OsError&) {
    // The packer then gets an empty list, which it takes as a failed check.
    result = kSaveGcIndexNotWritten;
  }
  if (result == kSaveGcPacked) {
    if (const int32_t missing = CheckPresence(tree, folder, &files); missing != kSaveGcPacked) {
      return missing;
    }
  }

  const std::unique_ptr<ArchivePacker> packer = library.Load();
  if (packer == nullptr) {
    ShowError(platform::Ansi("系统组件错误，请修复安装！"));
    return kSaveGcArchiveLibraryMissing;
  }
  if (packer->ZipQvGcFileOld(header, folder, project_file, files) != 0) {
    result = kSaveGcPackFailed;
  }
  return result;
}

}  // namespace qv::gridmove
