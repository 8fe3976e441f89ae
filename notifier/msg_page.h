// The list page: msg.html with one row per fetched message, and the per-message data in
// Htmlcfg.ini that a click on a row's link opens the pop-up with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "notifier/global.h"

namespace qv::notifier {

// Section of a message in Htmlcfg.ini: the address after its last "/", the whole address when
// it has none, empty when the address is empty or ends with "/".
std::string PageKey(std::string_view address);

// `text` with '&', '<', '>' and '"' written as character references.
std::string HtmlEscape(std::string_view text);

// Keys of a message's section in Htmlcfg.ini.
inline constexpr const char* kHtmlMsgId = "msgid";
inline constexpr const char* kHtmlMsgAddress = "msgaddress";
inline constexpr const char* kHtmlMsgValid = "msgvalid";
inline constexpr const char* kHtmlMsgTitle = "msgtitle";
inline constexpr const char* kHtmlMsgContent = "msgconent";
inline constexpr const char* kHtmlMsgState = "msgstate";

// Writes the Htmlcfg.ini sections and msg.html from the fetched list. A missing fetched list
// is created empty; one that cannot be loaded is replaced by an empty list and "state" in
// cfg.ini becomes "0", so that the next cycle downloads again. Throws when a file cannot be
// written (or the replacement cannot be loaded).
void WriteMsgPage(const NotifierPaths& paths);

}  // namespace qv::notifier
