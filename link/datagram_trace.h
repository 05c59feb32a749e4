// What the socket engine tells a tracer about each datagram of the tracker
// port: the bytes, the peer, and what became of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netrova {

enum class TraceKind {
  Sent,      // sent by this host (or refused by the system: `systemCode`)
  Reply,     // received: a discovery reply, taken
  FromHost,  // received from an address of this host (its own datagram heard again): dropped
  Malformed, // received: no discovery reply (`reason` says why): dropped
};

struct TracedDatagram {
  TraceKind kind = TraceKind::Sent;
  const char* reason = ""; // why a received datagram was dropped; "" otherwise
  uint32_t peer = 0;       // address number: where it went, or where it came from (0: unknown)
  uint16_t port = 0;
  uint32_t via = 0;   // a broadcast sent through one interface: that interface's address; 0 otherwise
  int systemCode = 0; // Sent: 0 when the system took it, else its error code
  const uint8_t* bytes = nullptr;
  size_t length = 0;
};

// Called for every datagram of an engine that was given one; it lives only
// for the call.
using DatagramTracer = void (*)(void* context, const TracedDatagram& datagram);

} // namespace netrova
