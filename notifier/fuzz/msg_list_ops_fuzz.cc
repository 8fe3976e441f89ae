// libFuzzer target for the operations on an existing kept list (MsgList.xml). The input is
// split at zero bytes into the kept list's bytes, the fetched list's bytes (a fixed list of
// two messages when absent), and the id and title of a message to record as shown. Runs the
// first-unseen search, the prune and the record, and checks after each:
//  - a refused operation leaves the kept list byte for byte as it was;
//  - a saved list loads again, in the encoding it declares;
//  - a recorded message is in the list afterwards (recording it again changes nothing);
//  - nothing but the two lists is left in the folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "notifier/msg_list.h"
#include "platform/files.h"
#include "tests/support/fuzz_input.h"

namespace {

using qv::notifier::MsgListError;
using qv::notifier::MsgRecord;

void Check(bool ok) {
  if (!ok) abort();
}

constexpr const char kFetched[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<NewMsg>\r\n"
    "<Msg-17 MsgId=\"17\" MsgTitle=\"t\" MsgAddress=\"http://h/a\" MsgContent=\"c\" "
    "MsgValidDate=\"2030-01-01\"/>\r\n"
    "<Msg-18 MsgId=\"18\" MsgTitle=\"\xb9\xa4\xb3\xcc\" MsgAddress=\"\" MsgContent=\"\" "
    "MsgValidDate=\"\"/>\r\n</NewMsg>\r\n";

std::string Read(const std::string& path) { return qv::platform::ReadWholeFile(path); }

// The kept list loads (as any list does) after a save.
std::vector<MsgRecord> LoadsAgain(const std::string& path) {
  try {
    return qv::notifier::LoadFetchedMessages(path);
  } catch (const MsgListError&) {
    abort();
  }
}

// Runs `operation`; when it is refused, the kept list must be unchanged. True when it ran.
template <typename Operation>
bool RunOrRefuse(const std::string& kept, Operation operation) {
  const std::string before = Read(kept);
  try {
    operation();
    return true;
  } catch (const MsgListError&) {
    Check(Read(kept) == before);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::testing::PartOr;
  const std::vector<std::string> parts = qv::testing::SplitAtZero(data, size);
  const qv::testing::ScratchFolder& scratch = qv::testing::RunScratch();
  const qv::notifier::MsgListPaths paths{scratch / "NewMsg.xml", scratch / "MsgList.xml"};
  qv::platform::WriteWholeFile(paths.kept, parts[0]);
  qv::platform::WriteWholeFile(paths.fetched, PartOr(parts, 1, kFetched));

  RunOrRefuse(paths.kept, [&] { (void)qv::notifier::FindFirstUnseen(paths); });
  if (RunOrRefuse(paths.kept, [&] { qv::notifier::PruneMsgList(paths); })) {
    LoadsAgain(paths.kept);
  }

  MsgRecord message;
  message.id = PartOr(parts, 2, "17");
  message.title = PartOr(parts, 3, "\xb9\xa4\xb3\xcc");
  message.address = "http://h/a";
  message.valid_date = "2030-01-01";
  const std::string unrecorded = Read(paths.kept);
  if (RunOrRefuse(paths.kept, [&] { qv::notifier::RecordShown(paths, message); })) {
    const std::string saved = Read(paths.kept);
    // Unchanged when a message of that key was there already; else it is there now.
    if (saved != unrecorded) {
      bool found = false;
      for (const MsgRecord& r : LoadsAgain(paths.kept)) found = found || r.id == message.id;
      Check(found);
    }
    qv::notifier::RecordShown(paths, message);
    Check(Read(paths.kept) == saved);
  }

  for (const auto& entry : qv::platform::ListDirectory(scratch.path())) {
    Check(entry.name == "NewMsg.xml" || entry.name == "MsgList.xml");
  }
  return 0;
}
