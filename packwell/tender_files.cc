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
  // Without a folder there is nothing to pack.
  if (folder.empty()) return 1;
  // A tender file among the files it packs would hold its own earlier copy, and the pack's
  // output would replace a file it is made from.
  const std::string output_folder = platform::ParentPath(platform::WithNativeSeparators(output));
  if (platform::SameFile(output_folder.empty() ? "." : output_folder, folder)) return 1;
  CallFrame frame(env, std::nullopt);
  // The temporary archive is the call's own, away from the folder: a file of the user's that
  // happens to have its name is packed like any other and never written over.
  const std::optional<std::string> claimed = frame.ClaimTemporaryArchive("temp.zip");
  if (!claimed) return 1;
  Tmain& window = frame.NewWindow(true);
  window.ScratchArchive = true;
  if (window.PackFolder(*claimed, folder, false) != 0) return 1;
  return JoinHeader(header, output, *claimed) ? 0 : 1;
}

int UnzipTBFile(Environment& env, const std::string& tender_file, const std::string& target,
                const std::string& header) {
  if (!platform::DirectoryExists(target)) return 3;
  const std::string folder = platform::WithTrailingSeparator(target);
  const int64_t length =
      header.empty() ? kDefaultTenderHeader : static_cast<int64_t>(header.size());
  CallFrame frame(env, std::nullopt);
  // The archive part goes to the call's own temporary archive, outside the target: files in
  // the target, the tender file itself and entries of any name are never taken for it.
  const std::optional<std::string> claimed = frame.ClaimTemporaryArchive("tbftmp.zip");
  if (!claimed) return 1;
  if (const int read = ReadTenderFile(length, tender_file, *claimed); read != 0) return read;
  Tmain& window = frame.NewWindow(true);
  return window.Unpack(*claimed, folder, false, nullptr) == 0 ? 0 : 1;
}

}  // namespace qv::packwell
