// The two message lists of the update folder: the fetched list NewMsg.xml (as the server
// delivered it) and the kept list MsgList.xml (one record per message shown). Both are XML in
// the encoding their declaration names (GB2312); texts here are ANSI (CP936).
//
// Every operation loads the files it needs, changes the document in memory, saves where it
// says and keeps no file open. A file that is missing (where not handled), unreadable or not
// well-formed makes the operation throw MsgListError, as does a file that cannot be written.
// Parsing never fetches anything and never expands entities: a document type declaration is
// refused. Whitespace between elements is dropped on loading; only element children of the
// document element count as messages (comments or text between them are not messages).
// Keys are compared exactly (case-sensitive) on the element names as written in the file,
// only among the direct children of the document element, first match.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::notifier {

class MsgListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One message with its attributes (ANSI text; an absent attribute is empty).
struct MsgRecord {
  std::string id;          // "MsgId"
  std::string title;       // "MsgTitle" in the fetched list, "MsgValue" in the kept list
  std::string address;     // "MsgAddress"
  std::string content;     // "MsgContent"
  std::string valid_date;  // "MsgValidDate" in the fetched list, "MsgValid" in the kept list
};

// Where the two lists live (ANSI paths).
struct MsgListPaths {
  std::string fetched;  // .../NewMsg.xml
  std::string kept;     // .../MsgList.xml
};

// The key of a message: "Msg-" + id, its element name in both lists.
std::string MsgKey(std::string_view id);

// Writes an empty kept list ("MsgList" element, GB2312 declaration) to `path`, replacing any
// file there. Returns true; throws MsgListError when it cannot be written.
bool CreateEmptyMsgList(std::string_view path);

// Brings the kept list into line with the fetched list: every kept record whose key the
// fetched list lacks is removed. Nothing happens when the kept list does not exist. The
// fetched list is loaded first, so an unreadable fetched list leaves the kept list unchanged.
// A record's key is "Msg-" + its "MsgId"; the first kept child of that name is removed. A
// hand-edited record whose name is not its own key, when no child carries its key, is
// removed where it stands. The kept list is saved also when nothing was removed.
void PruneMsgList(const MsgListPaths& paths);

// Appends the message to the kept list (creating an empty one first when missing) unless its
// key is there already, in which case the file is not rewritten. Throws MsgListError before
// touching any file when "Msg-" + id is not a valid XML element name, or a field is not
// valid ANSI text or holds a control character other than tab, CR or LF (neither could be
// written as well-formed XML).
void RecordShown(const MsgListPaths& paths, const MsgRecord& message);

// The first message of the fetched list whose key the kept list lacks (the kept list is
// created empty first when missing), or none.
std::optional<MsgRecord> FindFirstUnseen(const MsgListPaths& paths);

// Every message of the fetched list in document order, for the list page. Characters that
// the ANSI code page lacks read as '?'.
std::vector<MsgRecord> LoadFetchedMessages(std::string_view fetched_path);

// The same for a list held in memory (the bytes of a file).
std::vector<MsgRecord> ParseFetchedMessages(std::string_view bytes);

}  // namespace qv::notifier
