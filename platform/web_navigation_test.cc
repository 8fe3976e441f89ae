// The addresses a browser control may go to, and the ones it must refuse.
#include "platform/web_navigation.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::platform {
namespace {

// Each row pairs an address with the allowed local page and traces IsNavigationAllowed's three
// accepts: a web address, about:blank in any case, or exact byte equality with the local page.
TEST(WebNavigationTest, OnlyWebPagesTheBlankPageAndTheOneLocalPageAreAllowed) {
  // Variants of this page with another scheme case, a suffix, a fragment or a path appended are
  // all refused, because only exact equality passes.
  const std::string page = "file:///home/u/update/msg.html";
  // The percent-encoded form is compared as given, with no decoding, so it matches only itself.
  const std::string windows_page = "file:///C:/Program%20Files/app/update/msg.html";
  struct Case {
    std::string address;
    // An empty value allows no local page, and the empty address fails anyway because
    // IsNavigationAllowed rejects it before any comparison.
    std::string allowed_local_page;
    bool allowed;
  } cases[] = {
      {"http://example.test/p/a1.htm", page, true},
      {"HTTP://x", page, true},
      {"https://example.test/", page, true},
      {"hTtPs://example.test/a?b=c#d", "", true},
      {"https://", page, false},  // no host
      {"http:/x", page, false},
      {"http:", page, false},
      {"httpx://example.test/", page, false},
      {" http://example.test/", page, false},
      {"about:blank", page, true},
      {"about:blank", "", true},
      {"ABOUT:BLANK", page, true},
      {"about:blank#x", page, false},
      {"about:config", page, false},
      {page, page, true},
      {windows_page, windows_page, true},
      {"FILE:///home/u/update/msg.html", page, false},
      {page + ".evil", page, false},
      {page + "/../../../etc/passwd", page, false},
      {page + "#top", page, false},
      {"file:///home/u/update/msg.htm", page, false},
      {"file:///etc/passwd", page, false},
      {"file:///C:/Windows/win.ini", windows_page, false},
      {"file:///C:/Windows/win.ini", "", false},
      {"file://server/share/msg.html", page, false},
      {"javascript:alert(1)", page, false},
      {"JavaScript:alert(1)", page, false},
      {"res://ieframe.dll/navcancl.htm", page, false},
      {"mk:@MSITStore:C:/x.chm::/a.htm", page, false},
      {"vbscript:msgbox(1)", page, false},
      {"data:text/html,<b>x</b>", page, false},
      {"ftp://example.test/", page, false},
      {"C:\\Windows\\win.ini", page, false},
      {"/etc/passwd", page, false},
      {"", page, false},
      {"", "", false},  // no local page allowed does not allow the empty address
  };
  for (const Case& c : cases) {
    // The trace joins both strings so that a failing row can be told apart from rows sharing an
    // address, such as the two about:blank rows.
    SCOPED_TRACE(c.address + " with " + c.allowed_local_page);
    EXPECT_EQ(IsNavigationAllowed(c.address, c.allowed_local_page), c.allowed);
  }
}

TEST(WebNavigationTest, WebAddressesAreHttpAndHttpsWithAHost) {
  struct Case {
    std::string address;
    bool web;
  } cases[] = {
      {"http://a", true},        {"HTTPS://a/b", true},      {"Http://127.0.0.1:8080/", true},
      {"http://", false},        {"https://", false},        {"about:blank", false},
      {"file:///a", false},      {"javascript:x", false},    {"", false},
      {"http", false},           {"https:a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsWebAddress(c.address), c.web);
  }
}

}  // namespace
}  // namespace qv::platform
