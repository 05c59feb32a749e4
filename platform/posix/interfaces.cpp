#include "platform/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <string>

#include "ipv4/ipv4.h"

namespace netrova::platform {

std::vector<InterfaceAddress> BroadcastInterfaces() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    if ((i->ifa_flags & IFF_BROADCAST) == 0) continue;
    // An address with a label ("eth0:1") belongs to the device before the colon.
    std::string device = i->ifa_name;
    device = device.substr(0, device.find(':'));
    const unsigned index = ::if_nametoindex(device.c_str());
    if (index == 0) continue;
    InterfaceAddress entry;
    entry.index = index;
    entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (i->ifa_netmask != nullptr) // a mask that is no prefix (none on Linux) leaves 0: no subnet known
      entry.prefixLength =
          PrefixOfMask(ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr))
              .value_or(0);
    found.push_back(entry);
  }
  ::freeifaddrs(list);
  return found;
}

uint32_t InterfaceIndexOfName(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  return ::if_nametoindex(name);
}

} // namespace netrova::platform
