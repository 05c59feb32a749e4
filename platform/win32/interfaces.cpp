/*
 * Lists the IPv4 addresses of adapters that are up and not of an excluded type, one entry per
 * address, so an adapter with two addresses appears twice under one index. It also turns an
 * interface name into an index. Failure shows as an empty list or index 0.
 */
#include "platform/interfaces.h"

// winsock2.h before windows.h, iphlpapi.h after both.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

namespace netrova::platform {

namespace {

// Interface types that carry no link-layer broadcast.
bool CanBroadcast(DWORD type) {
  return type != IF_TYPE_SOFTWARE_LOOPBACK && type != IF_TYPE_TUNNEL && type != IF_TYPE_PPP;
}

} // namespace

std::vector<InterfaceAddress> BroadcastInterfaces() {
  std::vector<InterfaceAddress> found;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  // Starts as overflow so that the loop runs at least once.
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The table can grow between the two calls; a few rounds settle it.
  for (int round = 0; round < 4 && result == ERROR_BUFFER_OVERFLOW; ++round) {
    // After an overflow `size` holds what the call asked for, so the next round allocates that
    // much.
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return found;
  // The records and their links lie inside `buffer`, which must not be resized during the walk.
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp || !CanBroadcast(a->IfType)) continue;
    for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      const SOCKADDR* sa = u->Address.lpSockaddr;
      if (sa == nullptr || sa->sa_family != AF_INET) continue;
      InterfaceAddress entry;
      entry.index = a->IfIndex;
      entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
      entry.prefixLength = u->OnLinkPrefixLength;
      found.push_back(entry);
    }
  }
  return found;
}

uint32_t InterfaceIndexOfName(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  return ::if_nametoindex(name);
}

} // namespace netrova::platform
