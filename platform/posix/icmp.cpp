#include "platform/icmp.h"

namespace netrova::platform {

Socket OpenRawIcmpSocket() { return Socket::Open(AF_INET, SOCK_RAW, IPPROTO_ICMP); }

// Fails with EACCES unless the process's group is in net.ipv4.ping_group_range
// of its network namespace.
Socket OpenIcmpDatagramSocket() { return Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_ICMP); }

// Linux has no echo service: the datagram socket is its unprivileged way.
bool EchoService::Open() { return false; }
void EchoService::Close() { handle_ = nullptr; }
EchoEnd EchoService::Echo(uint32_t, const uint8_t*, size_t, uint32_t, const Cancel&, EchoServiceReply*) {
  return EchoEnd::NoReply;
}

} // namespace netrova::platform
