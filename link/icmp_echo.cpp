#include "link/icmp_echo.h"

#include "link/datagram.h"

namespace netrova {

uint16_t InternetChecksum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < length; i += 2) sum += uint32_t(data[i]) | uint32_t(data[i + 1]) << 8;
  if (i < length) sum += data[i]; // the odd byte, padded with a zero after it
  // Fold the carries back in twice: the first fold can carry once more.
  sum = (sum & 0xFFFF) + (sum >> 16);
  // A sum of 0x1FFFF becomes 0x10000 after the first fold and 1 after this one.
  sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

size_t BuildEchoRequest(uint8_t* out, size_t capacity, uint16_t identifier, uint16_t sequence,
                        uint32_t tick) {
  if (capacity < kEchoRequestSize) return 0;
  out[0] = kEchoRequestType;
  out[1] = 0;          // code
  out[2] = out[3] = 0; // checksum, computed with the field 0
  out[4] = uint8_t(identifier);
  out[5] = uint8_t(identifier >> 8);
  out[6] = uint8_t(sequence);
  out[7] = uint8_t(sequence >> 8);
  out[8] = 0;
  // Offset 13 follows the four tick bytes at 9 to 12; the last byte lands at 44.
  for (size_t i = 0; i < 32; ++i) out[13 + i] = uint8_t(0x20 + i);
  WriteWordLE(out + kEchoTickOffset, tick);
  // Runs once all other bytes are in place, since the sum covers the whole message.
  const uint16_t checksum = InternetChecksum(out, kEchoRequestSize);
  out[2] = uint8_t(checksum);
  out[3] = uint8_t(checksum >> 8);
  return kEchoRequestSize;
}

bool ReadRawEchoDatagram(const uint8_t* data, size_t length, EchoFields* fields) {
  if (length < 20 || (data[0] >> 4) != 4) return false;
  // The low four bits count 4-byte units: 5 means 20 bytes, 15 means 60.
  const size_t headerSize = size_t(data[0] & 0x0F) * 4;
  if (headerSize < 20 || length < headerSize + kEchoTickOffset + 4) return false;
  fields->ttl = data[8];
  fields->echoedTick = ReadWordLE(data + headerSize + kEchoTickOffset);
  return true;
}

bool IsRawEchoReply(const uint8_t* data, size_t length) {
  if (length < 20 || (data[0] >> 4) != 4) return false;
  const size_t headerSize = size_t(data[0] & 0x0F) * 4;
  if (headerSize < 20 || length < headerSize + kEchoHeaderSize) return false;
  return data[headerSize] == kEchoReplyType && data[headerSize + 1] == 0;
}

bool ReadEchoMessage(const uint8_t* data, size_t length, EchoFields* fields) {
  if (length < kEchoTickOffset + 4) return false;
  fields->echoedTick = ReadWordLE(data + kEchoTickOffset);
  return true;
}

bool ReadEchoData(const uint8_t* data, size_t length, EchoFields* fields) {
  // 9 - 8 = 1: without the ICMP header, only the 0 byte precedes the count.
  constexpr size_t kTickInData = kEchoTickOffset - kEchoHeaderSize;
  if (length < kTickInData + 4) return false;
  fields->echoedTick = ReadWordLE(data + kTickInData);
  return true;
}

} // namespace netrova
