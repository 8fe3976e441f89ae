#include "packwell/tender_files.h"

#include <array>
#include <exception>

#include "packwell/header_files.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace qv::packwell {
namespace {

constexpr std::string_view kKinds = "ZBWJ,TBWJ,BDWJ";
constexpr std::string_view kVendors = "QV,PY,QS";

}  // namespace

bool TenderHeaderAccepted(std::string_view header_text) {
  // Any run of characters of the lists passes, as the lists are searched for them.
  if (header_text.size() < 18) return false;
  return kKinds.find(header_text.substr(0, 4)) != std::string_view::npos &&
         kVendors.find(header_text.substr(16, 2)) != std::string_view::npos;
}

int ReadTenderFile(int64_t header_length, const std::string& tender_file,
                   const std::string& archive) {
  if (header_length < 0 || header_length > kMaxTenderHeader) return 1;
  try {
    platform::FileReader reader(tender_file);
    std::array<char, kMaxTenderHeader + 1> buffer{};
    size_t got = 0;
    while (got < static_cast<size_t>(header_length)) {
      const size_t n = reader.Read(buffer.data() + got, static_cast<size_t>(header_length) - got);
      if (n == 0) break;
      got += n;
    }
    const std::string_view bytes(buffer.data(), got);
    if (!TenderHeaderAccepted(bytes.substr(0, bytes.find('\0')))) return 2;
    if (reader.size() == header_length) return 4;
    if (reader.size() < header_length) return 1;
    return CopyRest(reader, header_length, archive) ? 0 : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

int ZipTBFile(Environment& env, const std::string& header, const std::string& folder,
              const std::string& output) {
  // Without a folder the temporary archive would land in the file system's root.
  if (folder.empty()) return 1;
  CallFrame frame(env, std::nullopt);
  const std::string archive = platform::WithTrailingSeparator(folder) + "temp.zip";
  frame.SetTemporaryArchive(archive);
  Tmain& window = frame.NewWindow(true);
  window.ScratchArchive = true;
  if (window.PackFolder(archive, folder, false) != 0) return 1;
  return JoinHeader(header, output, archive) ? 0 : 1;
}

int UnzipTBFile(Environment& env, const std::string& tender_file, const std::string& target,
                const std::string& header) {
  if (!platform::DirectoryExists(target)) return 3;
  const std::string folder = platform::WithTrailingSeparator(target);
  const int64_t length =
      header.empty() ? kDefaultTenderHeader : static_cast<int64_t>(header.size());
  CallFrame frame(env, std::nullopt);
  const std::string archive = folder + "tbftmp.zip";
  frame.SetTemporaryArchive(archive);
  if (const int read = ReadTenderFile(length, tender_file, archive); read != 0) return read;
  Tmain& window = frame.NewWindow(true);
  return window.Unpack(archive, folder, false, nullptr) == 0 ? 0 : 1;
}

}  // namespace qv::packwell
