#include "tools/netrova/serve/host_view.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
// In this order: Winsock's types first.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <vector>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <fstream>
#include <sstream>
#endif

namespace netrova::serve {

namespace {

#ifdef _WIN32
std::string MacText(const unsigned char* bytes, size_t length) {
  std::string text;
  char part[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", bytes[i]);
    text += part;
  }
  return text;
}

bool AllZero(const unsigned char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

#else
unsigned PrefixOf(uint32_t mask) {
  unsigned prefix = 0;
  while (prefix < 32 && (mask & (0x80000000u >> prefix)) != 0) ++prefix;
  return prefix;
}
#endif

} // namespace

#ifdef _WIN32

HostView ReadHostView() {
  HostView view;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG got = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && got == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    got = GetAdaptersAddresses(AF_INET, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
                               reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (got == NO_ERROR) {
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
      if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK || adapter->OperStatus != IfOperStatusUp) continue;
      for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr);
        if (in->sin_family != AF_INET) continue;
        view.networks.push_back(
            {adapter->AdapterName, ntohl(in->sin_addr.s_addr), unicast->OnLinkPrefixLength});
      }
      for (auto* gateway = adapter->FirstGatewayAddress; gateway; gateway = gateway->Next) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(gateway->Address.lpSockaddr);
        if (in->sin_family == AF_INET && in->sin_addr.s_addr != 0)
          view.gateways.push_back(ntohl(in->sin_addr.s_addr));
      }
    }
  }
  ULONG tableSize = 0;
  if (GetIpNetTable(nullptr, &tableSize, FALSE) == ERROR_INSUFFICIENT_BUFFER && tableSize > 0) {
    std::vector<unsigned char> table(tableSize);
    auto* rows = reinterpret_cast<MIB_IPNETTABLE*>(table.data());
    if (GetIpNetTable(rows, &tableSize, FALSE) == NO_ERROR) {
      for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_IPNETROW& row = rows->table[i];
        if (row.dwType == MIB_IPNET_TYPE_INVALID || row.dwPhysAddrLen == 0 ||
            AllZero(row.bPhysAddr, row.dwPhysAddrLen))
          continue;
        view.neighbours.push_back({ntohl(row.dwAddr), MacText(row.bPhysAddr, row.dwPhysAddrLen)});
      }
    }
  }
  return view;
}

#else

HostView ReadHostView() {
  HostView view;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
      if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask) continue;
      if ((entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)) continue;
      const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
      const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
      view.networks.push_back({entry->ifa_name, address, PrefixOf(mask)});
    }
    freeifaddrs(list);
  }
  // Iface Destination Gateway Flags ...: the default routes, in hex of network order.
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway;
    if (!(fields >> name >> destination >> gateway) || destination != "00000000") continue;
    const uint32_t number = uint32_t(std::strtoul(gateway.c_str(), nullptr, 16));
    if (number != 0) view.gateways.push_back(ntohl(number));
  }
  // IP address, HW type, Flags, HW address, Mask, Device; flag 0x2: complete.
  std::ifstream arp("/proc/net/arp");
  std::getline(arp, line);
  while (std::getline(arp, line)) {
    std::istringstream fields(line);
    std::string address, type, flags, mac;
    if (!(fields >> address >> type >> flags >> mac)) continue;
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) continue;
    if ((std::strtoul(flags.c_str(), nullptr, 16) & 0x2) == 0 || mac == "00:00:00:00:00:00") continue;
    view.neighbours.push_back({ntohl(parsed.s_addr), mac});
  }
  return view;
}

#endif

} // namespace netrova::serve
