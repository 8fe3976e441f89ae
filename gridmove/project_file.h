// The project description that the host hands to O_SaveGc, and the two things written from it:
// the index "FileHeadStruc" at the top of the project folder and the 54-byte header that the
// project file starts with.
//
// Index (little-endian; a counted string is a 32-bit byte length and the bytes, no
// terminator): HeadValue, the folder count, then per folder FolderName, Text1, Value64 (8
// bytes), Number1, Number2, Text2, the file count, and per file FileName, the reference name,
// Caption, the number 9, the nine Attrs, Flag (1 byte), Number.
//
// Header: the magic "QVRJGCWJ" (at most one folder) or "QVRJSJWJ" (two or more), a zero byte,
// the version "9.01", a zero byte, the project-file constant (39 digits) and a zero byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::gridmove {

inline constexpr size_t kFileAttrs = 9;
inline constexpr size_t kProjectHeaderSize = 54;
inline constexpr std::string_view kIndexFileName = "FileHeadStruc";

struct FileEntry {
  std::string FileName;  // the temporary file's name inside its folder
  std::string RefName;
  std::string Caption;  // display name
  std::array<std::string, kFileAttrs> Attrs;
  uint8_t Flag = 0;
  int32_t Number = 0;
};

struct FolderEntry {
  std::string FolderName;  // the sub-folder's name
  std::string Text1;
  int64_t Value64 = 0;  // copied as it is
  int32_t Number1 = 0;
  std::string Text2;
  std::vector<FileEntry> Files;
  int32_t Number2 = 0;
};

struct ProjectTree {
  int32_t HeadValue = 0;
  std::vector<FolderEntry> Folders;
};

// The project-file constant of this build: thirteen groups of three decimal digits, each
// group 000 to 255.
std::string_view ProjectFileConstant();

// Appends the index file's bytes.
void WriteProjectIndex(const ProjectTree& tree, std::string* out);
// The 54 header bytes for a project of `folder_count` folder entries.
std::string BuildProjectHeader(size_t folder_count);

}  // namespace qv::gridmove
