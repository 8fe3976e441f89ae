#include "notifier/msg_list.h"

namespace qv::notifier {

std::string MsgKey(std::string_view id) { return "Msg-" + std::string(id); }

bool CreateEmptyMsgList(std::string_view) { throw MsgListError("message lists: not built yet"); }
void PruneMsgList(const MsgListPaths&) { throw MsgListError("message lists: not built yet"); }
void RecordShown(const MsgListPaths&, const MsgRecord&) {
  throw MsgListError("message lists: not built yet");
}
std::optional<MsgRecord> FindFirstUnseen(const MsgListPaths&) {
  throw MsgListError("message lists: not built yet");
}
std::vector<MsgRecord> LoadFetchedMessages(std::string_view) {
  throw MsgListError("message lists: not built yet");
}

}  // namespace qv::notifier
