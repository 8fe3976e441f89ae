#include "notifier/ini_file.h"

#include <stdexcept>

namespace qv::notifier {

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view, std::string_view, std::string_view) const {
  throw std::logic_error("INI files: not built yet");
}
bool IniFile::ReadBool(std::string_view, std::string_view, bool) const {
  throw std::logic_error("INI files: not built yet");
}
bool IniFile::SectionExists(std::string_view) const {
  throw std::logic_error("INI files: not built yet");
}
std::vector<std::string> IniFile::ReadSectionKeys(std::string_view) const {
  throw std::logic_error("INI files: not built yet");
}
void IniFile::WriteString(std::string_view, std::string_view, std::string_view) {
  throw std::logic_error("INI files: not built yet");
}
void IniFile::WriteBool(std::string_view, std::string_view, bool) {
  throw std::logic_error("INI files: not built yet");
}
void IniFile::EraseSection(std::string_view) { throw std::logic_error("INI files: not built yet"); }

}  // namespace qv::notifier
