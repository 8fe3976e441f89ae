/*
 * Serializes the project description. WriteProjectIndex appends the index as fixed-width numbers
 * and length-prefixed strings, and BuildProjectHeader returns the fixed prefix of the project
 * file. The build-time constant goes into that header byte for byte, so its shape is checked at
 * compile time, not when a project is saved.
 */
#include "gridmove/project_file.h"

#include "gridmove/coding.h"
#include "gridmove/temp_file.h"

#ifndef QV_PROJECT_FILE_CONSTANT
#error "QV_PROJECT_FILE_CONSTANT must be set by the build"
#endif

namespace qv::gridmove {
namespace {

constexpr std::string_view kConstant = QV_PROJECT_FILE_CONSTANT;

// Accepts exactly 39 characters read as thirteen three-digit groups; "255" passes and "256" fails.
// With this, the header is 8 + 1 + 4 + 1 + 39 + 1 = 54 bytes.
constexpr bool IsValidConstant(std::string_view c) {
  if (c.size() != 39) return false;
  for (size_t g = 0; g < 39; g += 3) {
    int value = 0;
    for (size_t i = g; i < g + 3; ++i) {
      if (c[i] < '0' || c[i] > '9') return false;
      value = value * 10 + (c[i] - '0');
    }
    if (value > 255) return false;
  }
  return true;
}
static_assert(IsValidConstant(kConstant),
              "the project-file constant must be thirteen groups of three digits, each 000-255");

void PutCountedString(std::string* out, std::string_view s) {
  PutFixed32(out, static_cast<uint32_t>(s.size()));
  out->append(s);
}

void PutInt32(std::string* out, int32_t value) { PutFixed32(out, static_cast<uint32_t>(value)); }

}  // namespace

std::string_view ProjectFileConstant() { return kConstant; }

void WriteProjectIndex(const ProjectTree& tree, std::string* out) {
  PutInt32(out, tree.HeadValue);
  PutFixed32(out, static_cast<uint32_t>(tree.Folders.size()));
  for (const FolderEntry& folder : tree.Folders) {
    PutCountedString(out, folder.FolderName);
    PutCountedString(out, folder.Text1);
    PutFixed64(out, static_cast<uint64_t>(folder.Value64));
    PutInt32(out, folder.Number1);
    PutInt32(out, folder.Number2);
    PutCountedString(out, folder.Text2);
    PutFixed32(out, static_cast<uint32_t>(folder.Files.size()));
    for (const FileEntry& file : folder.Files) {
      PutCountedString(out, file.FileName);
      // The reference name is recomputed from FileName and RefName, so the written value can
      // differ from RefName; a file named a_GCGL_DXGC writes an empty one.
      PutCountedString(out, ReferenceName(file.FileName, file.RefName));
      PutCountedString(out, file.Caption);
      PutFixed32(out, kFileAttrs);
      for (const std::string& attr : file.Attrs) PutCountedString(out, attr);
      out->push_back(static_cast<char>(file.Flag));
      PutInt32(out, file.Number);
    }
  }
}

std::string BuildProjectHeader(size_t folder_count) {
  std::string header(folder_count >= 2 ? "QVRJSJWJ" : "QVRJGCWJ");
  header.push_back('\0');
  header.append("9.01");
  header.push_back('\0');
  header.append(kConstant);
  header.push_back('\0');
  return header;
}

}  // namespace qv::gridmove
