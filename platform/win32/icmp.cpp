#include "platform/icmp.h"

// winsock2.h (through platform/sockets.h) comes before these.
#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace netrova::platform {

Socket OpenRawIcmpSocket() { return Socket::Open(AF_INET, SOCK_RAW, IPPROTO_ICMP); }

// Windows has no ICMP datagram socket: the echo service is its unprivileged way.
Socket OpenIcmpDatagramSocket() { return Socket(); }

bool EchoService::Open() {
  Close();
  HANDLE h = IcmpCreateFile();
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

void EchoService::Close() {
  if (handle_ != nullptr) IcmpCloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool EchoService::Echo(uint32_t address, const uint8_t* data, size_t length, uint32_t timeoutMs,
                       EchoServiceReply* reply) {
  if (handle_ == nullptr || length > 0xFFFF) return false;
  // Room for one reply record, the echoed data, and an ICMP error message
  // that quotes our request (the documented minimum plus some slack).
  alignas(ICMP_ECHO_REPLY) unsigned char buffer[sizeof(ICMP_ECHO_REPLY) + 8 + 512];
  std::vector<unsigned char> copy(data, data + length); // the service takes a non-const pointer
  const DWORD count = IcmpSendEcho(static_cast<HANDLE>(handle_), htonl(address), copy.data(), WORD(length),
                                   nullptr, buffer, sizeof buffer, timeoutMs);
  if (count == 0) return false;
  const auto* answer = reinterpret_cast<const ICMP_ECHO_REPLY*>(buffer);
  if (answer->Status != IP_SUCCESS) return false;
  reply->source = ntohl(answer->Address);
  reply->ttl = answer->Options.Ttl;
  reply->dataLength = std::min<size_t>(answer->DataSize, sizeof reply->data);
  if (answer->Data != nullptr)
    std::memcpy(reply->data, answer->Data, reply->dataLength);
  else
    reply->dataLength = 0;
  return true;
}

} // namespace netrova::platform
