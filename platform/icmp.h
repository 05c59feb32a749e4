// What the reachability probe needs beyond platform/sockets.h: the raw ICMP
// socket, and the unprivileged echo each system offers a process that may
// not open one (an ICMP datagram socket on Linux, the ICMP echo service on
// Windows). Each system has exactly one of the two unprivileged ways; the
// other one reports itself unavailable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cancel.h"
#include "platform/sockets.h"

namespace netrova::platform {

// AF_INET, SOCK_RAW, IPPROTO_ICMP: sends what it is given as it is and
// delivers every ICMP datagram the host receives, IPv4 header first. Needs
// administrator rights on Windows, CAP_NET_RAW on Linux; invalid otherwise.
Socket OpenRawIcmpSocket();

// AF_INET, SOCK_DGRAM, IPPROTO_ICMP (Linux, where net.ipv4.ping_group_range
// holds the process's group). The kernel replaces the identifier and the
// checksum of what is sent and delivers only the echo replies to this
// socket's requests, without IPv4 header. Always invalid on Windows.
Socket OpenIcmpDatagramSocket();

// Largest echoed data kept from an answer of the echo service.
constexpr size_t kEchoServiceDataSize = 64;

// What the echo service hands back for an answered request.
struct EchoServiceReply {
  uint32_t source = 0; // address number of the answer's sender
  uint8_t ttl = 0;
  uint8_t data[kEchoServiceDataSize] = {};
  size_t dataLength = 0;
};

// What one request to the echo service came to.
enum class EchoEnd {
  Replied,   // an echo reply came; the reply is filled in
  NoReply,   // time-out, failure, or an error report (host unreachable, say) instead of a reply
  Cancelled, // the cancel ended the wait; the service is closed (Open again for another request)
};

// The system's echo service (IcmpSendEcho2 on Windows, asked with an event so
// that a cancel ends the wait): it builds the ICMP header itself, sends one
// request and matches the answer to it. Never available on Linux.
class EchoService {
 public:
  EchoService() = default;
  ~EchoService() { Close(); }
  EchoService(const EchoService&) = delete;
  EchoService& operator=(const EchoService&) = delete;

  // False when the service cannot be used in this process.
  bool Open();
  bool Valid() const { return handle_ != nullptr; }
  void Close();

  // Sends one echo request carrying `data` to `address` (an address number)
  // and waits up to `timeoutMs` for its answer, or until `cancel`.
  EchoEnd Echo(uint32_t address, const uint8_t* data, size_t length, uint32_t timeoutMs, const Cancel& cancel,
               EchoServiceReply* reply);

 private:
  void* handle_ = nullptr;
};

} // namespace netrova::platform
