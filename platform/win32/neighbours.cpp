#include "platform/neighbours.h"

// winsock2.h (through platform/neighbours.h) before windows.h, iphlpapi.h after both.
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include "platform/clock.h"

namespace netrova::platform {

bool ReadNeighbourTable(std::vector<Neighbour>* out) {
  out->clear();
  std::vector<unsigned char> buffer;
  ULONG size = 0;
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  // The table can grow between the two calls (many addresses being resolved
  // at once); room for some more rows each round settles it.
  constexpr ULONG kSpareRows = 32;
  for (int round = 0; round < 8 && result == ERROR_INSUFFICIENT_BUFFER; ++round) {
    const ULONG wanted = size + ULONG(kSpareRows * sizeof(MIB_IPNETROW));
    buffer.resize(wanted > sizeof(MIB_IPNETTABLE) ? wanted : sizeof(MIB_IPNETTABLE));
    size = ULONG(buffer.size());
    result = GetIpNetTable(reinterpret_cast<MIB_IPNETTABLE*>(buffer.data()), &size, FALSE);
  }
  if (result == ERROR_NO_DATA) return true; // an empty table
  if (result != NO_ERROR) return false;
  const auto* table = reinterpret_cast<const MIB_IPNETTABLE*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_IPNETROW& row = table->table[i];
    // Wine lists an entry still being resolved as dynamic, with a zero address.
    if (row.dwType == MIB_IPNET_TYPE_INVALID) continue;
    Neighbour entry;
    if (!ReadResolvedHardware(row.bPhysAddr, row.dwPhysAddrLen, &entry.hardware)) continue;
    entry.address = ntohl(row.dwAddr);
    out->push_back(entry);
  }
  return true;
}

bool ResolutionPrompt::Send(uint32_t address) {
  if (!socketsStarted_) return false;
  Socket socket = Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (!socket.Valid()) return false;
  const sockaddr_in to = SocketAddress(address, kPromptPort);
  if (::connect(socket.Handle(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return false;
  if (::send(socket.Handle(), "", 0, 0) != 0) return false;
  if (sockets_.size() >= kMostPromptSockets) sockets_.erase(sockets_.begin());
  sockets_.push_back(std::move(socket));
  return true;
}

void ResolutionPrompt::AwaitAnswers(uint32_t timeoutMs) {
  const uint64_t deadline = MonotonicMicros() + uint64_t(timeoutMs) * 1000;
  while (!sockets_.empty()) {
    const uint64_t now = MonotonicMicros();
    if (now >= deadline) return;
    std::vector<WSAPOLLFD> watched;
    for (const Socket& socket : sockets_) watched.push_back({socket.Handle(), POLLRDNORM, 0});
    if (WSAPoll(watched.data(), ULONG(watched.size()), INT((deadline - now + 999) / 1000)) < 0) return;
    // An answer is an error on the socket (WSAECONNRESET): reading it clears it.
    for (size_t i = watched.size(); i-- > 0;) {
      if (watched[i].revents == 0) continue;
      char byte;
      (void)::recv(watched[i].fd, &byte, sizeof byte, 0);
      sockets_.erase(sockets_.begin() + long(i));
    }
  }
}

ArpRequest RequestHardwareAddress(uint32_t address, HardwareAddress* hardware) {
  ULONG bytes[2] = {};
  ULONG length = sizeof bytes;
  const DWORD result = SendARP(htonl(address), 0, bytes, &length);
  if (result == NO_ERROR)
    return ReadResolvedHardware(reinterpret_cast<const uint8_t*>(bytes), length, hardware)
               ? ArpRequest::Answered
               : ArpRequest::Unanswered;
  // What SendARP says when nobody answered; anything else (ERROR_NOT_SUPPORTED
  // under Wine) leaves the question to the table.
  if (result == ERROR_BAD_NET_NAME || result == ERROR_GEN_FAILURE || result == ERROR_NOT_FOUND)
    return ArpRequest::Unanswered;
  return ArpRequest::NotSupported;
}

namespace {

MIB_IPNET_ROW2 RowFor(uint32_t address) {
  MIB_IPNET_ROW2 row{};
  row.Address.si_family = AF_INET;
  row.Address.Ipv4.sin_family = AF_INET;
  row.Address.Ipv4.sin_addr.s_addr = htonl(address);
  DWORD index = 0;
  if (GetBestInterface(htonl(address), &index) == NO_ERROR) row.InterfaceIndex = index;
  return row;
}

NeighbourState StateOfRow(const MIB_IPNET_ROW2& row, HardwareAddress* hardware) {
  switch (row.State) {
    case NlnsReachable:
    case NlnsPermanent:
      if (!ReadResolvedHardware(row.PhysicalAddress, row.PhysicalAddressLength, hardware))
        return NeighbourState::Failed;
      return NeighbourState::Confirmed;
    case NlnsStale:
    case NlnsDelay:
    case NlnsProbe:
      (void)ReadResolvedHardware(row.PhysicalAddress, row.PhysicalAddressLength, hardware);
      return NeighbourState::Unverified;
    case NlnsIncomplete: return NeighbourState::Resolving;
    case NlnsUnreachable: return NeighbourState::Failed;
    default: return NeighbourState::Unknown;
  }
}

} // namespace

// Wine lists GetIpNetEntry2 and ResolveIpNetEntry2 as stubs that raise when
// called; its ntdll names itself.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

NeighbourState ReadNeighbourState(uint32_t address, HardwareAddress* hardware) {
  MIB_IPNET_TABLE2* table = nullptr;
  if (GetIpNetTable2(AF_INET, &table) != NO_ERROR || table == nullptr) return NeighbourState::Unknown;
  NeighbourState state = NeighbourState::None;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPNET_ROW2& row = table->Table[i];
    if (row.Address.si_family != AF_INET || ntohl(row.Address.Ipv4.sin_addr.s_addr) != address) continue;
    state = StateOfRow(row, hardware);
    break;
  }
  FreeMibTable(table);
  return state;
}

Recheck RecheckNeighbour(uint32_t address, uint32_t, HardwareAddress* hardware) {
  if (UnderWine()) return Recheck::NotSupported;
  // The system's own resolution, which waits as long as the system waits.
  MIB_IPNET_ROW2 row = RowFor(address);
  const DWORD result = ResolveIpNetEntry2(&row, nullptr);
  if (result == ERROR_BAD_NET_NAME || result == ERROR_NOT_FOUND) return Recheck::Unanswered;
  if (result != NO_ERROR) return Recheck::NotSupported;
  switch (StateOfRow(row, hardware)) {
    case NeighbourState::Confirmed: return Recheck::Answered;
    case NeighbourState::Failed:
    case NeighbourState::None: return Recheck::Unanswered;
    case NeighbourState::Unverified:
    case NeighbourState::Resolving: return Recheck::Unsettled;
    case NeighbourState::Unknown: break;
  }
  return Recheck::NotSupported;
}

} // namespace netrova::platform
