/*
 * Builds msg.html and the per-message sections of Htmlcfg.ini from the fetched list in one loop.
 * LoadOrReplaceFetched feeds that loop, so a missing or unloadable list yields a page with no rows
 * instead of an error. Each message with a non-empty PageKey gets one section and one escaped
 * table row, and the page is written in a single whole-file write after the loop.
 */
#include "notifier/msg_page.h"

#include "notifier/ini_file.h"
#include "notifier/msg_list.h"
#include "notifier/polling.h"
#include "platform/files.h"

namespace qv::notifier {
namespace {

constexpr std::string_view kHeadLine =
    "<html> <head> <style type=\"text/css\"><!--a:link{text-decoration:none;color:blue;}"
    "a:visited{text-decoration:none;color:navy;} a:hover{text-decoration:underline;}-->  "
    "</style> </head> <body bgcolor=\"#fff8de\"> <table>";
constexpr std::string_view kClosingLine = "</table> </body>  </html>";

// Only MsgListError is caught. A failure to create the file or to load the fresh empty list
// propagates to the caller. Clearing the state key makes the next polling cycle download again
// instead of keeping the broken file.
std::vector<MsgRecord> LoadOrReplaceFetched(const NotifierPaths& paths) {
  if (!platform::FileExists(paths.new_msg_xml)) CreateEmptyMsgList(paths.new_msg_xml);
  try {
    return LoadFetchedMessages(paths.new_msg_xml);
  } catch (const MsgListError&) {
    CreateEmptyMsgList(paths.new_msg_xml);
    std::vector<MsgRecord> messages = LoadFetchedMessages(paths.new_msg_xml);
    IniFile(paths.cfg_ini).WriteBool(kMsgSection, kStateKey, false);
    return messages;
  }
}

}  // namespace

std::string PageKey(std::string_view address) {
  const size_t slash = address.rfind('/');
  return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void WriteMsgPage(const NotifierPaths& paths) {
  std::string page(kHeadLine);
  page += "\r\n";
  IniFile html_cfg(paths.html_cfg_ini);
  for (const MsgRecord& m : LoadOrReplaceFetched(paths)) {
    const std::string key = PageKey(m.address);
    // A message with an empty key gets neither a section nor a row.
    if (key.empty()) continue;
    // One save per message; line breaks in a server's values cannot start new keys.
    html_cfg.WriteStrings(key, {{kHtmlMsgId, m.id},
                                {kHtmlMsgAddress, m.address},
                                {kHtmlMsgValid, m.valid_date},
                                {kHtmlMsgTitle, m.title},
                                {kHtmlMsgContent, m.content},
                                {kHtmlMsgState, "0"}});
    // Escaping applies to the page only, while the section above stores raw text: content "a < b &
    // c" is saved as is but rendered as "a &lt; b &amp; c".
    page += "<tr> <td ><img src=\"" + HtmlEscape(paths.bullet_image) + "\" /></td>\r\n";
    page += "<td width=10> </td>\r\n";
    page += "<td ><a href=\"" + HtmlEscape(m.address) + "\" target=\"_bLank\" ><font size=2 >" +
            HtmlEscape(m.content) + "</font> </a> </td> </tr>\r\n";
  }
  page += kClosingLine;
  page += "\r\n";
  platform::WriteWholeFile(paths.msg_html, page);
}

}  // namespace qv::notifier
