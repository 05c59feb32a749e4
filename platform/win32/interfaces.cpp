#include "platform/interfaces.h"

// winsock2.h before windows.h, iphlpapi.h after both.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <string>
#include <vector>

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

namespace {

// The adapters of this host (every state), in a buffer that holds their list.
std::vector<unsigned char> Adapters() {
  const ULONG flags =
      GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int round = 0; round < 4 && result == ERROR_BUFFER_OVERFLOW; ++round) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) buffer.clear();
  return buffer;
}

// A wide name as UTF-8.
std::string Utf8(const wchar_t* wide) {
  if (wide == nullptr) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(size_t(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], length, nullptr, nullptr);
  return text;
}

// A decimal interface index, as typed: digits only, not 0.
uint32_t IndexTyped(const char* name) {
  uint64_t index = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || index > 0xFFFFFFFFull / 10) return 0;
    index = index * 10 + uint64_t(*c - '0');
  }
  return index <= 0xFFFFFFFFull ? uint32_t(index) : 0;
}

} // namespace

// Windows names an adapter three ways: its friendly name ("Ethernet", what
// ipconfig shows; Wine's are the Linux names, "eth0"), its adapter name (a
// GUID in braces) and its index. Each is taken here, case aside, and last the
// system's own interface names ("ethernet_32769").
uint32_t InterfaceIndexOfName(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  const std::vector<unsigned char> buffer = Adapters();
  const uint32_t typedIndex = IndexTyped(name);
  if (!buffer.empty()) {
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
      const bool named = _stricmp(Utf8(a->FriendlyName).c_str(), name) == 0 ||
                         (a->AdapterName != nullptr && _stricmp(a->AdapterName, name) == 0) ||
                         (typedIndex != 0 && a->IfIndex == typedIndex);
      if (named) return a->IfIndex;
    }
  }
  return ::if_nametoindex(name);
}

} // namespace netrova::platform
