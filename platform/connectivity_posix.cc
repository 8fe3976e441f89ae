// Connection state on POSIX, from the interface list.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/connectivity.h"

namespace qv::platform {

bool NetworkConnected() {
  ifaddrs* list = nullptr;
  // A failing getifaddrs counts as not connected.
  if (::getifaddrs(&list) != 0) return false;
  bool connected = false;
  // Stops at the first interface that is up, not loopback, and carries an IPv4 or IPv6 address;
  // entries without an address are skipped.
  for (const ifaddrs* i = list; i != nullptr && !connected; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    const int family = i->ifa_addr->sa_family;
    connected = (i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_LOOPBACK) == 0 &&
                (family == AF_INET || family == AF_INET6);
  }
  ::freeifaddrs(list);
  return connected;
}

}  // namespace qv::platform
