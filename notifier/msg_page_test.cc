/*
 * Exercises PageKey, HtmlEscape and WriteMsgPage on files at the NotifierTest fixture's paths.
 * Each case writes a fetched list by hand and runs WriteMsgPage, then compares msg.html byte for
 * byte or reads Htmlcfg.ini back through IniFile. kHead and kClosing repeat the page's fixed lines
 * with their CRLF endings, so a markup change in msg_page.cc must be mirrored here.
 */
#include "notifier/msg_page.h"

#include <gtest/gtest.h>

#include "notifier/ini_file.h"
#include "notifier/polling.h"
#include "notifier/test_environment.h"
#include "platform/code_page.h"

namespace qv::notifier {
namespace {

constexpr std::string_view kHead =
    "<html> <head> <style type=\"text/css\"><!--a:link{text-decoration:none;color:blue;}"
    "a:visited{text-decoration:none;color:navy;} a:hover{text-decoration:underline;}-->  "
    "</style> </head> <body bgcolor=\"#fff8de\"> <table>\r\n";
constexpr std::string_view kClosing = "</table> </body>  </html>\r\n";

// Wraps message elements in a <Msgs> root under a GB2312 declaration.
std::string FetchedList(const std::string& messages) {
  return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs>" + messages + "</Msgs>\n";
}

using MsgPageTest = NotifierTest;

TEST(PageKeyTest, LastPartOfTheAddress) {
  struct Case {
    const char* address;
    const char* key;
  };
  // Covers an address with no slash, which is kept whole, plus a trailing slash, a lone "/" and
  // the empty address, all of which give "".
  for (const Case& c : {Case{"http://h/a/b.htm", "b.htm"}, Case{"b.htm", "b.htm"},
                        Case{"http://h/a/", ""}, Case{"", ""}, Case{"/", ""}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(PageKey(c.address), c.key);
  }
  // The single quote stays as it is, since HtmlEscape replaces only four characters.
  EXPECT_EQ(HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c'");
}

TEST_F(MsgPageTest, AnEmptyListGivesHeadAndClosingLineOnly) {
  WriteMsgPage(paths());  // no fetched list: it is created empty
  EXPECT_TRUE(platform::FileExists(paths().new_msg_xml));
  EXPECT_EQ(Read(paths().msg_html), std::string(kHead) + std::string(kClosing));
}

// Msg-2's address ends in "/", so its key is empty: the expected page has rows only for Msg-1 and
// Msg-3, and no empty section may appear.
TEST_F(MsgPageTest, RowsAndSectionsLineByLine) {
  Write(paths().new_msg_xml,
        FetchedList(
            "<Msg-1 MsgId=\"1\" MsgTitle=\"T1\" MsgAddress=\"http://h/p/x.htm?a=1&amp;b=&quot;2\" "
            "MsgContent=\"a &lt; b &amp; c\" MsgValidDate=\"2024-12-31\"/>"
            "<Msg-2 MsgId=\"2\" MsgTitle=\"T2\" MsgAddress=\"http://h/p/\" MsgContent=\"dir\"/>"
            "<Msg-3 MsgId=\"3\" MsgTitle=\"T3\" MsgAddress=\"plain.htm\" MsgContent=\"plain\"/>"));
  WriteMsgPage(paths());
  const std::string img = "<tr> <td ><img src=\"" + paths().bullet_image + "\" /></td>\r\n";
  // The XML entities decode to raw '&' and '"', and HtmlEscape encodes them again, so the href
  // matches the fetched list's source text.
  const std::string expected =
      std::string(kHead) + img + "<td width=10> </td>\r\n" +
      "<td ><a href=\"http://h/p/x.htm?a=1&amp;b=&quot;2\" target=\"_bLank\" ><font size=2 >"
      "a &lt; b &amp; c</font> </a> </td> </tr>\r\n" +
      img + "<td width=10> </td>\r\n" +
      "<td ><a href=\"plain.htm\" target=\"_bLank\" ><font size=2 >plain</font> </a> </td> "
      "</tr>\r\n" +
      std::string(kClosing);
  EXPECT_EQ(Read(paths().msg_html), expected);

  const IniFile html_cfg(paths().html_cfg_ini);
  // EXPECT_EQ on the vector also checks order: the six keys must come back as WriteMsgPage passes
  // them.
  EXPECT_EQ(html_cfg.ReadSectionKeys("x.htm?a=1&b=\"2"),
            (std::vector<std::string>{"msgid", "msgaddress", "msgvalid", "msgtitle", "msgconent",
                                      "msgstate"}));
  EXPECT_EQ(html_cfg.ReadString("x.htm?a=1&b=\"2", "msgconent", ""), "a < b & c");
  EXPECT_EQ(html_cfg.ReadString("x.htm?a=1&b=\"2", "msgvalid", ""), "2024-12-31");
  EXPECT_EQ(html_cfg.ReadString("plain.htm", "msgstate", ""), "0");
  EXPECT_FALSE(html_cfg.SectionExists(""));
}

// Both addresses end in n.htm and share one section. Both rows stay on the page, but the second
// message's values overwrite the first's, and the earlier old.htm section is left in place.
TEST_F(MsgPageTest, ASharedPageKeyKeepsBothRowsAndTheLaterValues) {
  Write(paths().new_msg_xml,
        FetchedList("<Msg-1 MsgId=\"1\" MsgTitle=\"first\" MsgAddress=\"http://a/n.htm\"/>"
                    "<Msg-2 MsgId=\"2\" MsgTitle=\"second\" MsgAddress=\"http://b/n.htm\"/>"));
  Write(paths().html_cfg_ini, "[old.htm]\nmsgid=7\n");
  WriteMsgPage(paths());
  const std::string page = Read(paths().msg_html);
  EXPECT_NE(page.find("http://a/n.htm"), std::string::npos);
  EXPECT_NE(page.find("http://b/n.htm"), std::string::npos);
  const IniFile html_cfg(paths().html_cfg_ini);
  EXPECT_EQ(html_cfg.ReadString("n.htm", "msgid", ""), "2");
  EXPECT_EQ(html_cfg.ReadString("n.htm", "msgtitle", ""), "second");
  EXPECT_EQ(html_cfg.ReadString("old.htm", "msgid", ""), "7");  // never erased
}

TEST_F(MsgPageTest, ChineseTextIsWrittenInTheAnsiCodePage) {
  Write(paths().new_msg_xml,
        platform::Ansi(
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Msgs><Msg-1 MsgId=\"1\" "
            "MsgTitle=\"通知\" MsgAddress=\"http://h/消息.htm\" MsgContent=\"新版本\"/></Msgs>\n"));
  WriteMsgPage(paths());
  EXPECT_NE(Read(paths().msg_html).find(platform::Ansi(">新版本</font>")), std::string::npos);
  EXPECT_EQ(IniFile(paths().html_cfg_ini).ReadString(platform::Ansi("消息.htm"), "msgtitle", ""),
            platform::Ansi("通知"));
}

TEST_F(MsgPageTest, AnUnreadableFetchedListIsReplacedAndStateReset) {
  // Every unreadable body, including an empty file, must end with an empty page, a recreated list
  // containing "<MsgList", and state reset from "1" to "0".
  for (const char* unreadable : {"<broken", "", "not XML at all"}) {
    SCOPED_TRACE(unreadable);
    Write(paths().new_msg_xml, unreadable);
    IniFile(paths().cfg_ini).WriteString(kMsgSection, kStateKey, "1");
    WriteMsgPage(paths());
    EXPECT_EQ(Read(paths().msg_html), std::string(kHead) + std::string(kClosing));
    EXPECT_NE(Read(paths().new_msg_xml).find("<MsgList"), std::string::npos);
    EXPECT_EQ(IniFile(paths().cfg_ini).ReadString(kMsgSection, kStateKey, ""), "0");
  }
}

TEST_F(MsgPageTest, LineBreaksInValuesCannotAddIniKeys) {
  // Once XML decoding turns the &#10; entities into line breaks, the title must neither create an
  // [evil] section nor replace msgid.
  Write(paths().new_msg_xml, FetchedList("<Msg-1 MsgId=\"1\" MsgTitle=\"t&#10;[evil]&#10;msgid=9\" "
                                         "MsgAddress=\"http://h/k.htm\"/>"));
  WriteMsgPage(paths());
  const IniFile html_cfg(paths().html_cfg_ini);
  EXPECT_FALSE(html_cfg.SectionExists("evil"));
  EXPECT_EQ(html_cfg.ReadString("k.htm", "msgid", ""), "1");
}

}  // namespace
}  // namespace qv::notifier
