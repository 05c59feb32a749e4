/*
 * Builds and checks datagrams made of little-endian 32-bit words. The DHCP form is a static
 * command with fixed values, and that command and the discovery request both go through
 * BuildFrame, which sums the words as it writes them between the markers. AcceptReply goes the
 * other way and hands out fields only after every check has passed. Nothing is kept between calls.
 */
#include "link/datagram.h"

namespace netrova {

uint32_t ByteSum(uint32_t word) {
  return (word & 0xFF) + ((word >> 8) & 0xFF) + ((word >> 16) & 0xFF) + ((word >> 24) & 0xFF);
}

uint32_t ReadWordLE(const uint8_t* at) {
  // Each byte is widened before its shift: as a plain int, a byte of 0x80 or more shifted by 24
  // would run into the sign bit.
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void WriteWordLE(uint8_t* at, uint32_t word) {
  at[0] = uint8_t(word);
  at[1] = uint8_t(word >> 8);
  at[2] = uint8_t(word >> 16);
  at[3] = uint8_t(word >> 24);
}

namespace {

// Frame: start marker, command word, payload words, checksum, end marker.
size_t BuildFrame(uint8_t* out, size_t capacity, uint32_t command, const uint32_t* payload, size_t words) {
  // The four fixed words take 16 bytes, so no payload gives kRequestSize and four words give 16 +
  // 4 * 4 = 32, kCommandSize.
  const size_t length = 16 + 4 * words;
  if (out == nullptr || capacity < length) return 0;
  WriteWordLE(out, kFrameStart);
  WriteWordLE(out + 4, command);
  // The markers stay out of the sum. A discovery request has only its command to add: 0x9A + 0xF0
  // + 0x85 + 0x50 = 607.
  uint32_t checksum = ByteSum(command);
  for (size_t i = 0; i < words; ++i) {
    WriteWordLE(out + 8 + 4 * i, payload[i]);
    checksum += ByteSum(payload[i]);
  }
  WriteWordLE(out + 8 + 4 * words, checksum);
  WriteWordLE(out + 12 + 4 * words, kFrameEnd);
  return length;
}

} // namespace

size_t BuildDiscoveryRequest(uint8_t* out, size_t capacity) {
  return BuildFrame(out, capacity, kDiscoveryCommand, nullptr, 0);
}

size_t BuildStaticCommand(uint8_t* out, size_t capacity, uint32_t serial, uint32_t address, uint32_t mask,
                          uint32_t gateway) {
  const uint32_t payload[] = {serial, address, mask, gateway};
  return BuildFrame(out, capacity, kSettingCommand, payload, 4);
}

size_t BuildDhcpCommand(uint8_t* out, size_t capacity, uint32_t serial) {
  return BuildStaticCommand(out, capacity, serial, kDhcpSentinel, kDhcpSentinel, kDhcpSentinel);
}

const char* VerdictName(ReplyVerdict verdict) {
  switch (verdict) {
    case ReplyVerdict::Accepted: return "accepted";
    case ReplyVerdict::TooShort: return "too short";
    case ReplyVerdict::TooLong: return "too long";
    case ReplyVerdict::FromOwnAddress: return "from own address";
    case ReplyVerdict::NoStartMarker: return "no start marker";
    case ReplyVerdict::NoEndMarker: return "no end marker";
    case ReplyVerdict::NotAReply: return "not a reply";
    case ReplyVerdict::BadChecksum: return "bad checksum";
  }
  return "unknown";
}

ReplyVerdict AcceptReply(const uint8_t* data, size_t length, uint32_t sender, std::optional<uint32_t> own,
                         ReplyFields* fields) {
  const uint32_t one = own.value_or(0);
  return AcceptReply(data, length, sender, &one, own ? 1 : 0, fields);
}

ReplyVerdict AcceptReply(const uint8_t* data, size_t length, uint32_t sender, const uint32_t* own,
                         size_t ownCount, ReplyFields* fields) {
  // Must come first: the reads below reach byte 23, and the end marker then starts at byte 24 or
  // later.
  if (data == nullptr || length < kReplySize) return ReplyVerdict::TooShort;
  if (length > kMaxDatagram) return ReplyVerdict::TooLong;
  for (size_t i = 0; own != nullptr && i < ownCount; ++i)
    if (own[i] == sender) return ReplyVerdict::FromOwnAddress;
  if (ReadWordLE(data) != kFrameStart) return ReplyVerdict::NoStartMarker;
  if (ReadWordLE(data + length - 4) != kFrameEnd) return ReplyVerdict::NoEndMarker;
  if (data[4] != 0x9A || data[6] != 0x86) return ReplyVerdict::NotAReply;
  uint32_t sum = 0;
  // The same sum as ByteSum over four words, at most 16 * 255 = 4080.
  for (size_t i = 4; i < 20; ++i) sum += data[i];
  if (ReadWordLE(data + 20) != sum) return ReplyVerdict::BadChecksum;
  if (fields != nullptr) {
    fields->status = ReadWordLE(data + 8);
    fields->serial = ReadWordLE(data + 16);
  }
  return ReplyVerdict::Accepted;
}

} // namespace netrova
