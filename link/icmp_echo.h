// The ICMP echo request the probe sends, the Internet checksum over it, and
// reading back what a reply echoes.
//
// Pure functions over caller buffers, like link/datagram: the probe only
// opens, sends and receives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netrova {

constexpr size_t kEchoHeaderSize = 8; // type, code, checksum, identifier, sequence number
constexpr size_t kEchoDataSize = 37;  // the 0 byte, the tick count, 32 payload bytes
constexpr size_t kEchoRequestSize = kEchoHeaderSize + kEchoDataSize; // 45
constexpr size_t kEchoTickOffset = 9;    // where the tick count sits in the message
constexpr size_t kEchoReceiveSize = 321; // the probe's receive buffer

constexpr uint8_t kEchoRequestType = 8;
constexpr uint8_t kEchoReplyType = 0;

// RFC 1071 Internet checksum of `length` bytes: the ones' complement of the
// ones' complement sum of the bytes taken as 16-bit little-endian words, an
// odd last byte padded with a zero after it. Written little-endian into the
// message it gives the same two bytes as the computation in network order.
uint16_t InternetChecksum(const uint8_t* data, size_t length);

// Writes the 45-byte echo request into `out`: type 8, code 0, the checksum,
// `identifier` and `sequence` (least significant byte first), a 0 byte,
// `tick` (least significant byte first) and the bytes 0x20 to 0x3F. Returns
// 45, or 0 when `capacity` is too small (nothing is written then).
size_t BuildEchoRequest(uint8_t* out, size_t capacity, uint16_t identifier, uint16_t sequence, uint32_t tick);

// What the probe keeps of a received datagram.
struct EchoFields {
  uint32_t echoedTick = 0; // the tick count of our request, as echoed back
  uint8_t ttl = 0;         // time-to-live of the IPv4 header; 0 where none was seen
};

// A datagram as a raw ICMP socket delivers it: the IPv4 header (its length
// taken from the header, 20 bytes without options), then the ICMP message.
// Returns false, leaving `fields` untouched, when the datagram is too short
// to hold the header and the echoed tick count or is not IPv4.
bool ReadRawEchoDatagram(const uint8_t* data, size_t length, EchoFields* fields);

// Whether a datagram as a raw ICMP socket delivers it is an echo reply
// (type 0, code 0) behind a whole IPv4 header, rather than an error report or
// someone's request.
bool IsRawEchoReply(const uint8_t* data, size_t length);

// An ICMP message without IPv4 header, as an ICMP datagram socket delivers
// it. Only the tick count is read; `fields->ttl` is left as it is. Returns
// false, leaving `fields` untouched, when the message is too short.
bool ReadEchoMessage(const uint8_t* data, size_t length, EchoFields* fields);

// The echoed data alone (the 37 bytes after the ICMP header), as the
// system's echo service hands it back. Same contract as ReadEchoMessage.
bool ReadEchoData(const uint8_t* data, size_t length, EchoFields* fields);

} // namespace netrova
