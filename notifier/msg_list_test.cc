#include "notifier/msg_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "tests/support/double_byte_table.h"
#include "tests/support/scratch_folder.h"

namespace qv::notifier {
namespace {

using platform::Ansi;

// A list file in GB2312 as the server delivers it; `body` is UTF-8 source text.
std::string Gb2312List(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n" + Ansi(body);
}

std::string Msg(std::string_view id, std::string_view title = "t") {
  return "<Msg-" + std::string(id) + " MsgId=\"" + std::string(id) + "\" MsgTitle=\"" +
         std::string(title) + "\"/>";
}

class MsgListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    paths_.fetched = root_ + "/NewMsg.xml";
    paths_.kept = root_ + "/MsgList.xml";
  }

  void Fetched(std::string_view body) {
    platform::WriteWholeFile(paths_.fetched, Gb2312List("<msgs>" + std::string(body) + "</msgs>"));
  }
  void Record(std::string_view id, std::string_view title = "t") {
    MsgRecord r;
    r.id = id;
    r.title = title;
    RecordShown(paths_, r);
  }
  // The ids of the kept list, in order.
  std::vector<std::string> KeptIds() {
    std::vector<std::string> ids;
    for (const MsgRecord& r : LoadFetchedMessages(paths_.kept)) ids.push_back(r.id);
    return ids;
  }
  std::string Kept() { return platform::ReadWholeFile(paths_.kept); }

  qv::testing::ScratchFolder scratch_;
  std::string root_;
  MsgListPaths paths_;
};

TEST_F(MsgListTest, EmptyListIsDeclaredGb2312AndReplacesAnyFile) {
  platform::WriteWholeFile(paths_.kept, "old content");
  EXPECT_TRUE(CreateEmptyMsgList(paths_.kept));
  const std::string bytes = Kept();
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("<MsgList/>"), std::string::npos) << bytes;
  EXPECT_TRUE(LoadFetchedMessages(paths_.kept).empty());
  EXPECT_THROW(CreateEmptyMsgList(root_ + "/missing/dir/MsgList.xml"), MsgListError);
}

TEST_F(MsgListTest, RecordWritesAttributesInOrderAndCreatesTheList) {
  MsgRecord r{"7", Ansi("标题"), Ansi("http://h/p/a.htm?x=1&y=2"), Ansi("内容 <b>\"q\""),
              "2026-01-01"};
  RecordShown(paths_, r);
  const std::string bytes = Kept();
  EXPECT_NE(bytes.find("<MsgList>"), std::string::npos) << bytes;
  const std::string expected = "<Msg-7 MsgId=\"7\" MsgValue=\"" + Ansi("标题") +
                               "\" MsgContent=\"" + Ansi("内容 &lt;b&gt;&quot;q&quot;") +
                               "\" MsgAddress=\"" + Ansi("http://h/p/a.htm?x=1&amp;y=2") +
                               "\" MsgValid=\"2026-01-01\" state=\"1\"/>";
  EXPECT_NE(bytes.find(expected), std::string::npos) << bytes;
}

TEST_F(MsgListTest, RecordingTwiceLeavesTheFileUntouched) {
  Record("1");
  ASSERT_TRUE(platform::SetModificationTime(paths_.kept, 1000000000));
  const std::string before = Kept();
  Record("1", "another title");
  EXPECT_EQ(Kept(), before);
  int64_t mtime = 0;
  ASSERT_TRUE(platform::GetModificationTime(paths_.kept, &mtime));
  EXPECT_EQ(mtime, 1000000000);
  Record("2");
  EXPECT_EQ(KeptIds(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(MsgListTest, ChineseTextRoundTripsInGb2312) {
  // "镕" is in CP936 but not in GB2312 proper; it must survive as well.
  const std::string title = Ansi("关于定额的通知 镕");
  Fetched("<Msg-1 MsgId=\"1\" MsgTitle=\"关于定额的通知 镕\" MsgContent=\"内容\"/>");
  const auto unseen = FindFirstUnseen(paths_);
  ASSERT_TRUE(unseen.has_value());
  EXPECT_EQ(unseen->title, title);
  EXPECT_EQ(unseen->content, Ansi("内容"));
  RecordShown(paths_, *unseen);
  EXPECT_NE(Kept().find(title), std::string::npos) << "stored as GB2312 bytes";
  EXPECT_EQ(LoadFetchedMessages(paths_.kept).at(0).id, "1");
  // The kept record reads back through the other attribute names.
  EXPECT_FALSE(FindFirstUnseen(paths_).has_value());
}

// Every field of a record holding characters whose second byte equals an ASCII character is
// kept whole through a kept list in a folder named with them.
TEST_F(MsgListTest, DoubleByteCharactersAreKeptWhole) {
  const std::string all = qv::testing::DoubleByteAll(false);
  const std::string folder = root_ + "/" + all;
  ASSERT_TRUE(platform::CreateDirectories(folder));
  MsgListPaths paths{folder + "/" + all + ".xml", folder + "/MsgList.xml"};
  int id = 0;
  for (const qv::testing::DoubleByteCase& c : qv::testing::DoubleByteTable()) {
    SCOPED_TRACE(c.utf8);
    const MsgRecord r{std::to_string(++id), c.ansi + all, "http://h/" + all + ".htm",
                      all + c.ansi, c.ansi};
    RecordShown(paths, r);
    const auto back = LoadFetchedMessages(paths.kept);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().id, r.id);
    // The kept list holds the title as "MsgValue", which the fetched list's reader skips.
    EXPECT_NE(platform::ReadWholeFile(paths.kept).find("\"" + r.title + "\""), std::string::npos);
    EXPECT_EQ(back.back().address, r.address);
    EXPECT_EQ(back.back().content, r.content);
  }
}

// libxml2 converts a document in chunks of a fixed size; lists far longer than a chunk, with
// the characters lying at either parity of the chunks' ends, read and save whole.
TEST_F(MsgListTest, LongListsKeepCharactersAcrossConversionChunks) {
  const std::string text = qv::testing::DoubleByteAll(true) + "中文 " + "镕";
  for (const char* lead : {"", " ", "  ", "   "}) {
    SCOPED_TRACE(std::string("lead of ") + std::to_string(std::string_view(lead).size()));
    std::string body = lead;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
      const std::string content = text + std::to_string(i);
      body += "<Msg-" + std::to_string(i) + " MsgId=\"" + std::to_string(i) + "\" MsgContent=\"" +
              content + "\"/>";
      expected.push_back(Ansi(content));
    }
    platform::WriteWholeFile(paths_.fetched, Gb2312List("<msgs>" + body + "</msgs>"));
    platform::WriteWholeFile(paths_.kept, Gb2312List("<MsgList>" + body + "</MsgList>"));
    ASSERT_GT(Kept().size(), 3u * 65536u);
    // Saved through the writer's chunks and read back through the reader's.
    PruneMsgList(paths_);
    for (const std::string& path : {paths_.fetched, paths_.kept}) {
      const std::vector<MsgRecord> all = LoadFetchedMessages(path);
      ASSERT_EQ(all.size(), expected.size()) << path;
      for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i].content, expected[i]) << path << i;
    }
  }
}

TEST_F(MsgListTest, ListsFollowTheirOwnDeclaration) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string title;  // ANSI
  } cases[] = {
      {"lower-case gb2312 with a CP936-only character",
       "<?xml version=\"1.0\" encoding=\"gb2312\"?><m><Msg-1 MsgId=\"1\" MsgTitle=\"" +
           Ansi("朱镕基") + "\"/></m>",
       Ansi("朱镕基")},
      {"UTF-8 with a character the code page lacks",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><m><Msg-1 MsgId=\"1\" "
       "MsgTitle=\"a\xF0\x9F\x98\x80"
       "\xE4\xB8\xAD\"/></m>",
       "a?" + Ansi("中")},
      {"no declaration", "<m><Msg-1 MsgId=\"1\" MsgTitle=\"&#x4E2D;&amp;\"/></m>", Ansi("中&")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto all = ParseFetchedMessages(c.bytes);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].title, c.title);
  }
}

TEST_F(MsgListTest, ReadsAServerFileEncodedElsewhere) {
  // Written by Python's own GB2312 codec.
  const auto all =
      LoadFetchedMessages(std::string(QV_NOTIFIER_TESTDATA) + "/msg_list_corpus/gb2312_list.xml");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "12");
  EXPECT_EQ(all[0].title, Ansi("定额调整通知"));
  EXPECT_EQ(all[0].content, Ansi("关于 & <b>"));
  EXPECT_EQ(all[0].address, "http://h/msg/12.htm");
  EXPECT_EQ(all[0].valid_date, "2026-12-31");
  EXPECT_EQ(all[1].id, "13");
}

TEST_F(MsgListTest, FetchedMessagesInDocumentOrderWithAbsentAttributesEmpty) {
  Fetched(
      "<Msg-2 MsgId=\"2\" MsgTitle=\"T2\" MsgAddress=\"http://h/a/2.htm\" MsgContent=\"C2\" "
      "MsgValidDate=\"2026-12-31\" Other=\"x\"><child/></Msg-2>\n  <!-- note -->\n"
      "<Msg-1 MsgId=\"1\"/>");
  const auto all = LoadFetchedMessages(paths_.fetched);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "2");
  EXPECT_EQ(all[0].title, "T2");
  EXPECT_EQ(all[0].address, "http://h/a/2.htm");
  EXPECT_EQ(all[0].content, "C2");
  EXPECT_EQ(all[0].valid_date, "2026-12-31");
  EXPECT_EQ(all[1].id, "1");
  EXPECT_EQ(all[1].title, "");
  EXPECT_EQ(all[1].valid_date, "");
}

TEST_F(MsgListTest, UnseenSearchByExactKeyAmongDirectChildren) {
  Fetched(Msg("a") + Msg("A") + Msg("b"));
  EXPECT_FALSE(platform::FileExists(paths_.kept));
  EXPECT_EQ(FindFirstUnseen(paths_)->id, "a");
  EXPECT_TRUE(platform::FileExists(paths_.kept)) << "created empty by the search";
  Record("a");
  EXPECT_EQ(FindFirstUnseen(paths_)->id, "A") << "keys are case-sensitive";
  // A nested element of that name does not count as a record.
  platform::WriteWholeFile(paths_.kept, "<MsgList><Msg-a/><wrap><Msg-A/><Msg-b/></wrap></MsgList>");
  EXPECT_EQ(FindFirstUnseen(paths_)->id, "A");
  Record("A");
  Record("b");
  EXPECT_FALSE(FindFirstUnseen(paths_).has_value());
}

TEST_F(MsgListTest, MissingIdAndDuplicateIds) {
  Fetched("<Msg- MsgTitle=\"no id\"/>" + Msg("5", "first") + Msg("5", "second"));
  auto unseen = FindFirstUnseen(paths_);
  ASSERT_TRUE(unseen.has_value());
  EXPECT_EQ(unseen->id, "");
  EXPECT_EQ(unseen->title, "no id");
  RecordShown(paths_, *unseen);
  EXPECT_NE(Kept().find("<Msg- MsgId=\"\""), std::string::npos) << Kept();
  unseen = FindFirstUnseen(paths_);
  ASSERT_TRUE(unseen.has_value());
  EXPECT_EQ(unseen->title, "first");
  RecordShown(paths_, *unseen);
  EXPECT_FALSE(FindFirstUnseen(paths_).has_value()) << "both messages with id 5 are seen";
}

struct PruneCase {
  const char* name;
  std::string fetched;                // messages inside the fetched list's document element
  std::vector<std::string> recorded;  // ids recorded before pruning
  std::vector<std::string> expected;  // ids kept afterwards
};

TEST_F(MsgListTest, PruneRemovesRecordsByKey) {
  const PruneCase cases[] = {
      {"all still fetched", Msg("1") + Msg("2"), {"1", "2"}, {"1", "2"}},
      {"dropped ones go", Msg("2"), {"1", "2", "3"}, {"2"}},
      {"empty fetched list empties", "", {"1", "2"}, {}},
      {"wrong element names remove all",
       "<Message MsgId=\"1\"/><msg-2 MsgId=\"2\"/>",
       {"1", "2"},
       {}},
      {"nested keys do not count", "<wrap>" + Msg("1") + "</wrap>", {"1"}, {}},
      {"order kept", Msg("3") + Msg("1"), {"1", "2", "3"}, {"1", "3"}},
  };
  for (const PruneCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RemoveFile(paths_.kept);
    for (const std::string& id : c.recorded) Record(id);
    Fetched(c.fetched);
    PruneMsgList(paths_);
    EXPECT_EQ(KeptIds(), c.expected);
    EXPECT_EQ(Kept().rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>", 0), 0u);
  }
}

TEST_F(MsgListTest, PruneKeepsARecordUnchangedWhenTheServerChangedIt) {
  Record("1", Ansi("旧标题"));
  Fetched(Msg("1", "新标题"));
  PruneMsgList(paths_);
  ASSERT_EQ(LoadFetchedMessages(paths_.kept).size(), 1u);
  EXPECT_NE(Kept().find("MsgValue=\"" + Ansi("旧标题") + "\""), std::string::npos) << Kept();
}

TEST_F(MsgListTest, PruneWithoutKeptListWritesNothing) {
  Fetched(Msg("1"));
  PruneMsgList(paths_);
  EXPECT_FALSE(platform::FileExists(paths_.kept));
}

TEST_F(MsgListTest, PruneWithUnreadableFetchedListLeavesKeptList) {
  Record("1");
  const std::string before = Kept();
  for (const char* bad : {"", "<msgs>", "not xml at all"}) {
    SCOPED_TRACE(bad);
    platform::WriteWholeFile(paths_.fetched, bad);
    EXPECT_THROW(PruneMsgList(paths_), MsgListError);
    EXPECT_EQ(Kept(), before);
  }
  platform::RemoveFile(paths_.fetched);
  EXPECT_THROW(PruneMsgList(paths_), MsgListError);
  EXPECT_EQ(Kept(), before);
}

TEST_F(MsgListTest, PruneEndsForHandEditedRecords) {
  // Named differently from their own key: one whose id is fetched, one whose id is not (and no
  // child carries that key), and one whose key names an earlier record.
  platform::WriteWholeFile(paths_.kept,
                           "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<MsgList>"
                           "<Msg-1 MsgId=\"1\"/><Msg-x MsgId=\"2\"/><Msg-y MsgId=\"9\"/>"
                           "<Msg-3 MsgId=\"3\"/><Msg-z MsgId=\"3\"/></MsgList>");
  Fetched(Msg("1") + Msg("2"));
  PruneMsgList(paths_);
  EXPECT_EQ(KeptIds(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(MsgListTest, MalformedAndHostileListsFail) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"unclosed", "<msgs><Msg-1 MsgId=\"1\">"},
      {"mismatched", "<msgs><a></b></msgs>"},
      {"two roots", "<a/><b/>"},
      {"bad encoding name", "<?xml version=\"1.0\" encoding=\"NO-SUCH\"?><msgs/>"},
      {"billion laughs",
       "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
       "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
       "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
       "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
       "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
       "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
       "]><m><Msg-1 MsgId=\"1\" MsgTitle=\"&g;\">&g;</Msg-1></m>"},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<m><Msg-1 MsgId=\"1\" MsgTitle=\"t\">&x;</Msg-1></m>"},
      {"external DTD",
       "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"http://127.0.0.1:9/x.dtd\"><m/>"},
      {"plain DOCTYPE", "<!DOCTYPE m><m/>"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ParseFetchedMessages(bytes), MsgListError);
    platform::WriteWholeFile(paths_.fetched, bytes);
    EXPECT_THROW(LoadFetchedMessages(paths_.fetched), MsgListError);
    EXPECT_THROW(FindFirstUnseen(paths_), MsgListError);
  }
  EXPECT_THROW(LoadFetchedMessages(root_ + "/missing.xml"), MsgListError);
}

TEST_F(MsgListTest, UnwritableRecordsAreRefusedBeforeAnyWrite) {
  Record("1");
  const std::string before = Kept();
  const MsgRecord bad[] = {
      {"a b", "", "", "", ""},      // not an element name
      {"1<2", "", "", "", ""},      // not an element name
      {"2", "x\x01y", "", "", ""},  // control character
      {"2", "\xFF", "", "", ""},    // not CP936
  };
  for (const MsgRecord& r : bad) {
    SCOPED_TRACE(r.id);
    EXPECT_THROW(RecordShown(paths_, r), MsgListError);
    EXPECT_EQ(Kept(), before);
  }
}

// A kept list that declares an encoding without the recorded key's characters: libxml2 would
// write the element name as a character reference, which no parser reads back. The record is
// refused and the list stays as it was (and loadable).
TEST_F(MsgListTest, RecordRefusesAKeyTheListsEncodingCannotHold) {
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<MsgList>\r\n"
      "<Msg-1 MsgId=\"1\" MsgValue=\"caf\xE9\"/>\r\n</MsgList>\r\n";
  platform::WriteWholeFile(paths_.kept, latin1);
  EXPECT_THROW(Record(Ansi("工程")), MsgListError);
  EXPECT_EQ(Kept(), latin1);
  EXPECT_EQ(KeptIds(), std::vector<std::string>{"1"});
  // Texts the encoding lacks are written as character references and read back.
  Record("2", Ansi("工程"));
  ASSERT_EQ(LoadFetchedMessages(paths_.kept).size(), 2u);
  EXPECT_NE(Kept().find("&#24037;&#31243;"), std::string::npos);
}

// Runs `work` with the process's stderr sent to a file; returns what was written there.
template <typename Work>
std::string CapturedStderr(const std::string& file, Work work) {
  std::fflush(stderr);
  const int saved = ::dup(2);
  FILE* sink = std::fopen(file.c_str(), "w");
  ::dup2(::fileno(sink), 2);
  work();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(sink);
  return platform::ReadWholeFile(file);
}

// libxml2 reports encoding and I/O errors through its global handlers, which print to stderr
// whatever the parser options say; none of that may reach the program's stderr, and the
// failures still come back as errors.
TEST_F(MsgListTest, LibxmlErrorsNeverReachStderr) {
  const std::string bad_bytes =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?><m><Msg-1 MsgId=\"\xFF\xFF\xFF\"/></m>";
  const std::string unknown = "<?xml version=\"1.0\" encoding=\"X-NO-SUCH\"?><m/>";
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><MsgList/>";
  const std::string printed = CapturedStderr(root_ + "/stderr.txt", [&] {
    EXPECT_THROW(ParseFetchedMessages(bad_bytes), MsgListError);
    EXPECT_THROW(ParseFetchedMessages(unknown), MsgListError);
    platform::WriteWholeFile(paths_.fetched, bad_bytes);
    platform::WriteWholeFile(paths_.kept, latin1);
    EXPECT_THROW(FindFirstUnseen(paths_), MsgListError);
    EXPECT_THROW(PruneMsgList(paths_), MsgListError);
    EXPECT_THROW(Record(Ansi("工")), MsgListError);
  });
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace qv::notifier
