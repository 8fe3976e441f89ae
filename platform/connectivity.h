// The computer's connection state: whether it has a network to reach anything beyond itself.
#pragma once

namespace qv::platform {

// True when some network interface other than loopback is up and has an address.
bool NetworkConnected();

}  // namespace qv::platform
