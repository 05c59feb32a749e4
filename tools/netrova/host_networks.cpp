#include "tools/netrova/host_networks.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace netrova {

namespace {

uint32_t HostOrder(const sockaddr* address) {
  return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

#ifndef _WIN32
// The default route's gateway from the kernel's routing table; 0 for none.
uint32_t DefaultGateway() {
  std::FILE* routes = std::fopen("/proc/net/route", "r");
  if (routes == nullptr) return 0;
  char line[256];
  uint32_t gateway = 0;
  while (gateway == 0 && std::fgets(line, sizeof line, routes) != nullptr) {
    char name[64];
    unsigned int destination = 0, via = 0, flags = 0;
    // Iface Destination Gateway Flags ...: hexadecimal, in network order.
    if (std::sscanf(line, "%63s %x %x %x", name, &destination, &via, &flags) == 4 && destination == 0 &&
        (flags & 0x2) != 0)
      gateway = ntohl(via);
  }
  std::fclose(routes);
  return gateway;
}
#endif

} // namespace

std::vector<HostNetwork> ReadHostNetworks() {
  std::vector<HostNetwork> networks;
#ifdef _WIN32
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int tries = 0; tries < 3 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_INET, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return networks;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    uint32_t gateway = 0;
    for (auto* g = adapter->FirstGatewayAddress; g != nullptr && gateway == 0; g = g->Next)
      if (g->Address.lpSockaddr->sa_family == AF_INET) gateway = HostOrder(g->Address.lpSockaddr);
    for (auto* u = adapter->FirstUnicastAddress; u != nullptr; u = u->Next) {
      if (u->Address.lpSockaddr->sa_family != AF_INET) continue;
      HostNetwork network;
      network.address = HostOrder(u->Address.lpSockaddr);
      const unsigned prefix = u->OnLinkPrefixLength;
      network.mask = prefix == 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
      if ((gateway & network.mask) == (network.address & network.mask)) network.gateway = gateway;
      networks.push_back(network);
    }
  }
#else
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return networks;
  const uint32_t gateway = DefaultGateway();
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    HostNetwork network;
    network.address = HostOrder(i->ifa_addr);
    network.mask = HostOrder(i->ifa_netmask);
    if (gateway != 0 && (gateway & network.mask) == (network.address & network.mask))
      network.gateway = gateway;
    networks.push_back(network);
  }
  freeifaddrs(list);
#endif
  return networks;
}

const HostNetwork* NetworkHolding(const std::vector<HostNetwork>& networks, uint32_t address) {
  const HostNetwork* best = nullptr;
  for (const HostNetwork& network : networks)
    if ((address & network.mask) == (network.address & network.mask) &&
        (best == nullptr || network.mask > best->mask))
      best = &network;
  return best;
}

} // namespace netrova
