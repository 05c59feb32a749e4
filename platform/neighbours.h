// The host's IPv4 neighbour table (the ARP cache): which hardware address
// the system has resolved for an address of a directly attached network,
// and the ways a process without privileges can have one resolved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sockets.h"

namespace netrova::platform {

// An Ethernet hardware (MAC) address.
struct HardwareAddress {
  static constexpr size_t kSize = 6;
  uint8_t bytes[kSize] = {};
  bool operator==(const HardwareAddress& other) const;
  bool operator!=(const HardwareAddress& other) const { return !(*this == other); }
};

// "02:1a:2b:3c:4d:5e": lower-case hexadecimal pairs joined by colons.
std::string HardwareAddressText(const HardwareAddress& hardware);

// Whether `length` bytes name a resolved Ethernet address: six of them, not
// all zero (what the tables show while a resolution is pending or failed).
// On success the address is copied to `out`.
bool ReadResolvedHardware(const uint8_t* bytes, size_t length, HardwareAddress* out);

// One resolved entry of the neighbour table.
struct Neighbour {
  uint32_t address = 0; // address number (a.b.c.d = a*2^24 + ...)
  HardwareAddress hardware;
};

// Every resolved IPv4 entry of the table, in the system's order; entries
// still being resolved, or whose resolution failed, are left out. False when
// the system will not give the table (`out` is then empty).
bool ReadNeighbourTable(std::vector<Neighbour>* out);

// The table's entry for `address` in `table`, when it has one.
const Neighbour* FindNeighbour(const std::vector<Neighbour>& table, uint32_t address);

// The port the prompting datagrams go to: the discard service, so that what
// listens there (if anything) drops them and every other host answers "port
// unreachable".
constexpr uint16_t kPromptPort = 9;

// Empty UDP datagrams that make the system resolve the hardware addresses of
// their destinations: a datagram cannot leave before its destination's
// hardware address is known. A host's answer (port unreachable, which it can
// only send once both sides know each other) ends the wait for it where the
// system reports it. Linux: all of them go out on one socket, whose error
// queue names the destination of each answer. Windows: each on a connected
// socket of its own, at most kMostPromptSockets at a time (a prompt past
// them closes the oldest: its datagram has gone, only the early end of the
// wait for it is lost); Wine reports no answers, so the wait is waited out.
class ResolutionPrompt {
 public:
  ResolutionPrompt();  // starts the sockets (Winsock) for its own use
  ~ResolutionPrompt(); // closes what is left, then stops them
  ResolutionPrompt(const ResolutionPrompt&) = delete;
  ResolutionPrompt& operator=(const ResolutionPrompt&) = delete;

  // One datagram to `address` (address number). False when it could not be
  // sent.
  bool Send(uint32_t address);

  // Waits until every destination has answered, or `timeoutMs` has passed.
  void AwaitAnswers(uint32_t timeoutMs);

 private:
  static constexpr size_t kMostPromptSockets = 16;
  bool socketsStarted_ = false;
  std::vector<Socket> sockets_;   // Windows: the ones whose answer has not come yet
  Socket socket_;                 // Linux: the one socket
  std::vector<uint32_t> waiting_; // Linux: the destinations whose answer has not come yet
};

// What the system's own ARP request said (SendARP on Windows).
enum class ArpRequest {
  Answered,     // a host answered; its hardware address is given
  Unanswered,   // no host answered
  NotSupported, // the system has no such request (Linux; SendARP under Wine)
};

// Sends the system's ARP request for `address` (address number) and waits
// for the answer, as long as the system waits.
ArpRequest RequestHardwareAddress(uint32_t address, HardwareAddress* hardware);

// The state of the table's entry for one address, as far as the system says.
enum class NeighbourState {
  Unknown,    // the system gives no states (or would not give this one)
  None,       // no entry
  Confirmed,  // a host answered for it lately (REACHABLE), or it is fixed (permanent)
  Unverified, // remembered from earlier traffic, or being verified (STALE, DELAY, PROBE)
  Resolving,  // being resolved for the first time (INCOMPLETE)
  Failed,     // the last resolution went unanswered
};

// The state of the table's entry for `address` (address number), and its
// hardware address where it has one.
NeighbourState ReadNeighbourState(uint32_t address, HardwareAddress* hardware);

// What the system's own re-check of its entry for an address found.
enum class Recheck {
  Answered,     // a host answered for it: its hardware address is given
  Unanswered,   // the verification failed, or the entry went
  Unsettled,    // still being verified when the wait ended
  NotSupported, // the system gives no states, or cannot re-check
};

// Has the system verify its entry for `address` and waits, up to
// `timeoutMs`, for the outcome. Linux: the kernel verifies an entry that
// traffic to it finds unconfirmed (one prompting datagram is sent when
// nothing has set that off yet), and its states are read through netlink
// (RTM_GETNEIGH), waiting for its announcements between reads; Windows:
// ResolveIpNetEntry2.
Recheck RecheckNeighbour(uint32_t address, uint32_t timeoutMs, HardwareAddress* hardware);

} // namespace netrova::platform
