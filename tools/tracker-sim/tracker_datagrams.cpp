/*
 * Builds the simulator's replies, valid and spoiled, and recognises the requests it receives.
 * ValidReply() lays out a correct reply, which BuildReplies() then damages in one chosen way and
 * LongReply() stretches. FloodDatagram() maps a kind number onto these, adding an empty datagram
 * and noise. The order of kFloodFaults, the names in FloodKindName() and the cases of
 * FloodDatagram() all describe the same numbering and have to change together.
 */
#include "tools/tracker-sim/tracker_datagrams.h"

#include "link/datagram.h"

#include <cstring>

namespace sim {
namespace {

// Command word of our replies: 9A 01 86 00 on the wire.
constexpr uint32_t kReplyCommand = 0x0086019A;

// `to` is exclusive, so (p + 4, p + 20) covers bytes 4 to 19.
uint32_t SumOfBytes(const uint8_t* from, const uint8_t* to) {
  uint32_t sum = 0;
  for (const uint8_t* p = from; p < to; ++p) sum += *p;
  return sum;
}

Bytes ValidReply(uint32_t serial, uint32_t status) {
  Bytes reply(netrova::kReplySize);
  uint8_t* p = reply.data();
  netrova::WriteWordLE(p, netrova::kFrameStart);
  netrova::WriteWordLE(p + 4, kReplyCommand);
  netrova::WriteWordLE(p + 8, status);
  netrova::WriteWordLE(p + 12, 0x00000001); // ignored by the host
  netrova::WriteWordLE(p + 16, serial);
  // Covers command, status, the fixed word and serial, but neither marker. For status 1 and serial
  // 70001 (71 11 01 00) the parts are 289, 1, 1 and 131, in all 422, or A6 01 00 00 on the wire.
  netrova::WriteWordLE(p + 20, SumOfBytes(p + 4, p + 20));
  netrova::WriteWordLE(p + 24, netrova::kFrameEnd);
  return reply;
}

} // namespace

// Builds the one request the host can send and compares all of it. The lengths are compared first,
// so memcmp() stays inside the received data.
bool IsDiscoveryRequest(const uint8_t* data, size_t length) {
  uint8_t request[netrova::kRequestSize];
  size_t n = netrova::BuildDiscoveryRequest(request, sizeof request);
  return length == n && std::memcmp(data, request, n) == 0;
}

bool SettingCommand::IsDhcp() const {
  return address == netrova::kDhcpSentinel && mask == netrova::kDhcpSentinel &&
         gateway == netrova::kDhcpSentinel;
}

std::optional<SettingCommand> ParseSettingCommand(const uint8_t* data, size_t length) {
  // Has to come first, since the checks below read words as far as offset 28.
  if (length != netrova::kCommandSize) return std::nullopt;
  if (netrova::ReadWordLE(data) != netrova::kFrameStart ||
      netrova::ReadWordLE(data + 28) != netrova::kFrameEnd ||
      netrova::ReadWordLE(data + 4) != netrova::kSettingCommand ||
      netrova::ReadWordLE(data + 24) != SumOfBytes(data + 4, data + 24))
    return std::nullopt;
  SettingCommand command;
  command.serial = netrova::ReadWordLE(data + 8);
  command.address = netrova::ReadWordLE(data + 12);
  command.mask = netrova::ReadWordLE(data + 16);
  command.gateway = netrova::ReadWordLE(data + 20);
  return command;
}

std::vector<Bytes> BuildReplies(uint32_t serial, uint32_t status, Fault fault) {
  Bytes reply = ValidReply(serial, status);
  switch (fault) {
    case Fault::None: break;
    case Fault::TooShort: {
      // Framed and reply-like, but only 24 bytes: start, command, status, serial, checksum, end.
      Bytes shorter(24);
      // Copies start, command and status, then moves the serial from 16 to 12, dropping the fixed
      // word between them. The checksum is made anew over bytes 4 to 15, so the length is what
      // sets this reply apart.
      std::memcpy(shorter.data(), reply.data(), 12);
      std::memcpy(shorter.data() + 12, reply.data() + 16, 4);
      netrova::WriteWordLE(shorter.data() + 16, SumOfBytes(shorter.data() + 4, shorter.data() + 16));
      netrova::WriteWordLE(shorter.data() + 20, netrova::kFrameEnd);
      return {shorter};
    }
    // The markers lie outside the summed bytes, so here and in the next case the checksum still
    // holds.
    case Fault::NoStart: reply[0] = 0x7F; break;
    case Fault::NoEnd: reply[27] = 0x80; break;
    case Fault::TrailingGarbage: reply.insert(reply.end(), {0xDE, 0xAD, 0xBE, 0xEF}); break;
    case Fault::NotAReply:
      reply[6] = 0x85;
      // Summed again after byte 6 changed; otherwise the reply would also fail on its checksum,
      // and the command word would not be tested by itself.
      netrova::WriteWordLE(reply.data() + 20, SumOfBytes(reply.data() + 4, reply.data() + 20));
      break;
    case Fault::BadChecksum:
      netrova::WriteWordLE(reply.data() + 20, netrova::ReadWordLE(reply.data() + 20) + 1);
      break;
    // Sixteen summed bytes reach at most 4080, which fits in bytes 20 and 21, so byte 22 is zero
    // until it is set here.
    case Fault::ChecksumHighByte: reply[22] = 0x01; break;
    case Fault::ExtraValid32:
      // The end marker moves to 28; the word at 24 is ignored by the host.
      netrova::WriteWordLE(reply.data() + 24, 0x12345678);
      reply.resize(32);
      netrova::WriteWordLE(reply.data() + 28, netrova::kFrameEnd);
      break;
    case Fault::Twice: return {reply, reply};
    case Fault::Silent: return {};
  }
  return {reply};
}

namespace {

// A framed reply of `length` bytes (28 or more) whose bytes 24 to length-4 are zero.
Bytes LongReply(uint32_t serial, uint32_t status, size_t length) {
  Bytes reply = ValidReply(serial, status);
  reply.resize(length, 0);
  // Clears the old end marker before the new one is written. The order matters at length 28, where
  // both writes hit the same word. The checksum stays right because it ends at byte 19.
  netrova::WriteWordLE(reply.data() + 24, 0);
  netrova::WriteWordLE(reply.data() + length - 4, netrova::kFrameEnd);
  return reply;
}

// Indexed by kind - 3, so the first entry is kind 3 and the last is kind 9.
constexpr Fault kFloodFaults[] = {Fault::TooShort,        Fault::NoStart,   Fault::NoEnd,
                                  Fault::TrailingGarbage, Fault::NotAReply, Fault::BadChecksum,
                                  Fault::ChecksumHighByte};

} // namespace

const char* FloodKindName(size_t kind) {
  static const char* const kNames[kFloodKinds] = {"valid",
                                                  "valid-32",
                                                  "valid-1024",
                                                  "too-short",
                                                  "no-start",
                                                  "no-end",
                                                  "trailing-garbage",
                                                  "not-a-reply",
                                                  "bad-checksum",
                                                  "checksum-high-byte",
                                                  "too-long-1025",
                                                  "empty",
                                                  "noise"};
  return kind < kFloodKinds ? kNames[kind] : "?";
}

Bytes FloodDatagram(size_t kind, uint32_t serial, uint32_t status, size_t index) {
  // Replies spoiled on purpose carry this status instead of the tracker's own, with the kind
  // number merged in, so one that a receiver wrongly accepts can be traced to its kind.
  const uint32_t bad = kFloodBadStatus | static_cast<uint32_t>(kind);
  switch (kind) {
    case 0: return ValidReply(serial, status);
    case 1: return BuildReplies(serial, status, Fault::ExtraValid32).front();
    case 2: return LongReply(serial, status, netrova::kMaxDatagram);
    case 10: return LongReply(serial, bad, netrova::kMaxDatagram + 1);
    case 11: return {};
    case 12: {
      // A few bytes to a whole buffer of them, from a small generator.
      uint32_t x = static_cast<uint32_t>(index) * 2654435761u + 1;
      // The length is between 1 and kMaxDatagram. Index 0 gives x = 1, hence two bytes, the first
      // of them 0x21. The same index yields the same noise in every run.
      Bytes noise(1 + x % netrova::kMaxDatagram);
      for (uint8_t& b : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
      }
      return noise;
    }
    // Kinds 3 to 9 arrive here, and each of their faults yields exactly one datagram for front().
    // The caller must keep `kind` below kFloodKinds, as the index is not checked.
    default: return BuildReplies(serial, bad, kFloodFaults[kind - 3]).front();
  }
}

} // namespace sim
