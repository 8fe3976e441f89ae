// Where a browser control may go. The controls show two kinds of pages: web pages from the
// message server and the one local list page that the program wrote and sent the control to.
// Every navigation a control begins or a page asks for is checked here, so that a page from
// the server never reaches a local file (or any other scheme) through the control. Both UI
// backends use it; addresses are UTF-8 as the controls report them.
#pragma once

#include <string_view>

namespace qv::platform {

// True for an http:// or https:// address with something after the "//" (any case of the
// scheme).
bool IsWebAddress(std::string_view address);

// True when a control may navigate to `address`: a web address, the blank page, or exactly
// `allowed_local_page` (the file: URL of the local page the control was sent to; "" when it was
// sent to none). Anything else is refused: other local files, other schemes, the empty address.
bool IsNavigationAllowed(std::string_view address, std::string_view allowed_local_page);

}  // namespace qv::platform
