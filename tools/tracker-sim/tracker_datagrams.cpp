#include "tools/tracker-sim/tracker_datagrams.h"

#include "link/datagram.h"

#include <cstring>

namespace sim {
namespace {

// Command word of our replies: 9A 01 86 00 on the wire.
constexpr uint32_t kReplyCommand = 0x0086019A;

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
  netrova::WriteWordLE(p + 20, SumOfBytes(p + 4, p + 20));
  netrova::WriteWordLE(p + 24, netrova::kFrameEnd);
  return reply;
}

} // namespace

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
    case Fault::None:
      break;
    case Fault::TooShort: {
      // Framed and reply-like, but only 24 bytes: start, command, status, serial, checksum, end.
      Bytes shorter(24);
      std::memcpy(shorter.data(), reply.data(), 12);
      std::memcpy(shorter.data() + 12, reply.data() + 16, 4);
      netrova::WriteWordLE(shorter.data() + 16, SumOfBytes(shorter.data() + 4, shorter.data() + 16));
      netrova::WriteWordLE(shorter.data() + 20, netrova::kFrameEnd);
      return {shorter};
    }
    case Fault::NoStart:
      reply[0] = 0x7F;
      break;
    case Fault::NoEnd:
      reply[27] = 0x80;
      break;
    case Fault::TrailingGarbage:
      reply.insert(reply.end(), {0xDE, 0xAD, 0xBE, 0xEF});
      break;
    case Fault::NotAReply:
      reply[6] = 0x85;
      netrova::WriteWordLE(reply.data() + 20, SumOfBytes(reply.data() + 4, reply.data() + 20));
      break;
    case Fault::BadChecksum:
      netrova::WriteWordLE(reply.data() + 20, netrova::ReadWordLE(reply.data() + 20) + 1);
      break;
    case Fault::ChecksumHighByte:
      reply[22] = 0x01;
      break;
    case Fault::ExtraValid32:
      // The end marker moves to 28; the word at 24 is ignored by the host.
      netrova::WriteWordLE(reply.data() + 24, 0x12345678);
      reply.resize(32);
      netrova::WriteWordLE(reply.data() + 28, netrova::kFrameEnd);
      break;
    case Fault::Twice:
      return {reply, reply};
    case Fault::Silent:
      return {};
  }
  return {reply};
}

} // namespace sim
