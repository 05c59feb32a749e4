#include "link/datagram.h"

#include <cstdio>

namespace netrova {

uint32_t ByteSum(uint32_t word) {
  return (word & 0xFF) + ((word >> 8) & 0xFF) + ((word >> 16) & 0xFF) + ((word >> 24) & 0xFF);
}

uint32_t ReadWordLE(const uint8_t* at) {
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
  const size_t length = 16 + 4 * words;
  if (out == nullptr || capacity < length) return 0;
  WriteWordLE(out, kFrameStart);
  WriteWordLE(out + 4, command);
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
  if (data == nullptr || length < kReplySize) return ReplyVerdict::TooShort;
  if (length > kMaxDatagram) return ReplyVerdict::TooLong;
  for (size_t i = 0; own != nullptr && i < ownCount; ++i)
    if (own[i] == sender) return ReplyVerdict::FromOwnAddress;
  if (ReadWordLE(data) != kFrameStart) return ReplyVerdict::NoStartMarker;
  if (ReadWordLE(data + length - 4) != kFrameEnd) return ReplyVerdict::NoEndMarker;
  if (data[4] != 0x9A || data[6] != 0x86) return ReplyVerdict::NotAReply;
  uint32_t sum = 0;
  for (size_t i = 4; i < 20; ++i) sum += data[i];
  if (ReadWordLE(data + 20) != sum) return ReplyVerdict::BadChecksum;
  if (fields != nullptr) {
    fields->status = ReadWordLE(data + 8);
    fields->serial = ReadWordLE(data + 16);
  }
  return ReplyVerdict::Accepted;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// One part of a dotted address in C notation; false on no digits or overflow.
bool ParsePart(const char*& p, uint64_t* value) {
  unsigned base = 10;
  if (*p == '0') {
    base = 8;
    if (p[1] == 'x' || p[1] == 'X') {
      base = 16;
      p += 2;
      if (DigitValue(*p) >= 16) return false;
    }
  }
  uint64_t v = 0;
  bool any = false;
  for (; DigitValue(*p) < int(base); ++p) {
    v = v * base + uint64_t(DigitValue(*p));
    if (v > 0xFFFFFFFFull) return false;
    any = true;
  }
  if (!any) return false;
  *value = v;
  return true;
}

} // namespace

uint32_t AddressNumberFromText(const char* text) {
  if (text == nullptr) return kAddressNone;
  const char* p = text;
  uint64_t parts[4] = {};
  int count = 0;
  for (;;) {
    if (count == 4 || !ParsePart(p, &parts[count])) return kAddressNone;
    ++count;
    if (*p != '.') break;
    ++p;
  }
  while (IsSpace(*p)) ++p;
  if (*p != '\0') return kAddressNone;
  // The last part fills the bytes the earlier ones leave: a, a.b, a.b.c, a.b.c.d.
  static const uint64_t kLastLimit[] = {0xFFFFFFFFull, 0xFFFFFFull, 0xFFFFull, 0xFFull};
  for (int i = 0; i < count - 1; ++i)
    if (parts[i] > 0xFF) return kAddressNone;
  if (parts[count - 1] > kLastLimit[count - 1]) return kAddressNone;
  uint32_t number = 0;
  for (int i = 0; i < count - 1; ++i) number |= uint32_t(parts[i]) << (24 - 8 * i);
  return number | uint32_t(parts[count - 1]);
}

void AddressNumberToText(uint32_t number, char* out) {
  std::snprintf(out, kAddressTextSize, "%u.%u.%u.%u", unsigned(number >> 24), unsigned((number >> 16) & 0xFF),
                unsigned((number >> 8) & 0xFF), unsigned(number & 0xFF));
}

} // namespace netrova
