// Tracker datagrams: building the discovery request and the network-setting
// command, and deciding whether a received datagram is a discovery reply.
//
// Pure functions over caller buffers: no sockets, no OS calls, so the engine,
// the tracker simulator, the tests and the fuzzers all share this one copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ipv4/ipv4.h"

namespace netrova {

// Every datagram goes to and comes from this UDP port.
constexpr uint16_t kTrackerPort = 40975;

constexpr size_t kRequestSize = 16;   // discovery request
constexpr size_t kCommandSize = 32;   // network-setting command
constexpr size_t kReplySize = 28;     // shortest discovery reply
constexpr size_t kMaxDatagram = 1024; // the engine's receive buffer

constexpr uint32_t kFrameStart = 0x80808080;
constexpr uint32_t kFrameEnd = 0x81818181;
constexpr uint32_t kDiscoveryCommand = 0x5085F09A;
constexpr uint32_t kSettingCommand = 0xFF84009A;

// "255.255.255.253" as an address number: address, mask and gateway of the
// DHCP form of the network-setting command.
constexpr uint32_t kDhcpSentinel = 0xFFFFFFFD;

// What inet_addr gives for text that is no dotted address.
constexpr uint32_t kAddressNone = kIpv4None.Number();

// Sum of the four bytes of a word, each taken as unsigned (0 to 1020).
uint32_t ByteSum(uint32_t word);

// Little-endian word access; the wire format has no network-order field.
uint32_t ReadWordLE(const uint8_t* at);
void WriteWordLE(uint8_t* at, uint32_t word);

// Builders write into `out` and return the length written, or 0 when
// `capacity` is too small (nothing is written then).
size_t BuildDiscoveryRequest(uint8_t* out, size_t capacity);
size_t BuildStaticCommand(uint8_t* out, size_t capacity, uint32_t serial, uint32_t address, uint32_t mask,
                          uint32_t gateway);
size_t BuildDhcpCommand(uint8_t* out, size_t capacity, uint32_t serial);

// Why a received datagram is or is not a discovery reply, in the order the
// rules are applied.
enum class ReplyVerdict {
  Accepted,
  TooShort,       // fewer than 28 bytes
  TooLong,        // more than the 1024-byte receive buffer
  FromOwnAddress, // our own datagram heard again
  NoStartMarker,
  NoEndMarker, // the last four bytes are not 81 81 81 81
  NotAReply,   // byte 4 is not 9A or byte 6 is not 86
  BadChecksum, // word at 20 differs from the byte sum of bytes 4-19
};

const char* VerdictName(ReplyVerdict verdict);

// The fields an accepted reply carries; the address is the sender's.
struct ReplyFields {
  uint32_t serial = 0; // offset 16
  uint32_t status = 0; // offset 8, carried through unchanged
};

// Applies the acceptance rules to `length` bytes from `sender` (an address
// number). `own` is the host's own address number, or nothing when none was
// found, in which case no sender is dropped. `fields` is written only when
// the datagram is accepted.
ReplyVerdict AcceptReply(const uint8_t* data, size_t length, uint32_t sender, std::optional<uint32_t> own,
                         ReplyFields* fields);

// The same against every address of the host: a datagram from any of the
// `ownCount` address numbers at `own` is dropped; none (0) drops no sender.
ReplyVerdict AcceptReply(const uint8_t* data, size_t length, uint32_t sender, const uint32_t* own,
                         size_t ownCount, ReplyFields* fields);

// Address numbers (a.b.c.d is a*2^24 + b*2^16 + c*2^8 + d) and their text,
// as the datagrams' callers name them; the conversions are Ipv4Address's.
//
// Parses dotted text the way inet_addr does (Ipv4Address::ParseAsPlatform)
// and returns kAddressNone for anything else, so text that is no address
// reads as 255.255.255.255 just as it does for the platform parser.
inline uint32_t AddressNumberFromText(const char* text) {
  return Ipv4Address::ParseAsPlatform(text).Number();
}

// Dotted form "a.b.c.d" (at most 15 characters) into a buffer of at least 16 bytes.
constexpr size_t kAddressTextSize = kIpv4TextSize;
inline void AddressNumberToText(uint32_t number, char* out) { Ipv4Address(number).WriteText(out); }

} // namespace netrova
