/*
 * Decides which addresses a browser control may reach: http or https with a host, about:blank in
 * any case, or the one allowed local page.
 */
#include "platform/web_navigation.h"

#include "platform/ansi_chars.h"

namespace qv::platform {

bool IsWebAddress(std::string_view address) {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (StartsWithAsciiNoCase(address, scheme)) return address.size() > scheme.size();
  }
  return false;
}

bool IsNavigationAllowed(std::string_view address, std::string_view allowed_local_page) {
  if (address.empty()) return false;
  // The local page must match byte for byte, so any case, suffix or fragment difference refuses
  // it.
  return IsWebAddress(address) || EqualsAsciiNoCase(address, "about:blank") ||
         address == allowed_local_page;
}

}  // namespace qv::platform
