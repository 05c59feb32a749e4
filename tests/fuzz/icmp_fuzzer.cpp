// Fuzz target: what the reachability probe reads from a received ICMP
// datagram, on each of its three ways in, and the echo request round trip.
//
// Input: 1 byte that picks the way in (raw socket with IPv4 header, ICMP
// datagram socket, echo service data), 4 bytes sender address number, then
// the received bytes. Offered at their own length and cut to what the
// probe's buffers hold (321 bytes from a socket, 64 from the echo service),
// as the probe does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/datagram.h"
#include "link/icmp_echo.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr size_t kEchoServiceData = 64;

// One way in, at one length: the fields read must be the bytes where the
// format puts them, and a refused datagram must leave them as they were.
void ReadOneWay(uint8_t way, const std::vector<uint8_t>& received) {
  const uint8_t* d = received.empty() ? nullptr : received.data();
  const size_t n = received.size();
  netrova::EchoFields fields;
  fields.echoedTick = 0xA5A5A5A5;
  fields.ttl = 0x5A;
  bool ok = false;
  switch (way % 3) {
    case 0: {
      ok = netrova::ReadRawEchoDatagram(d, n, &fields);
      const bool expected =
          n >= 20 && (d[0] >> 4) == 4 && (d[0] & 0x0F) >= 5 && n >= size_t(d[0] & 0x0F) * 4 + 13;
      Check(ok == expected);
      if (ok) {
        Check(fields.ttl == d[8]);
        Check(fields.echoedTick == Word(d + size_t(d[0] & 0x0F) * 4 + 9));
      }
      break;
    }
    case 1:
      ok = netrova::ReadEchoMessage(d, n, &fields);
      Check(ok == (n >= 13));
      if (ok) Check(fields.echoedTick == Word(d + 9) && fields.ttl == 0x5A);
      break;
    default:
      ok = netrova::ReadEchoData(d, n, &fields);
      Check(ok == (n >= 5));
      if (ok) Check(fields.echoedTick == Word(d + 1) && fields.ttl == 0x5A);
      break;
  }
  if (!ok) Check(fields.echoedTick == 0xA5A5A5A5 && fields.ttl == 0x5A);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t way = data[0];
  const uint32_t sender = Word(data + 1);
  std::vector<uint8_t> received(data + 5, data + size);
  ReadOneWay(way, received);
  const size_t cap = way % 3 == 2 ? kEchoServiceData : netrova::kEchoReceiveSize;
  if (received.size() > cap) {
    received.resize(cap);
    ReadOneWay(way, received);
  }

  // The probe's verdict: the sender's text against the text asked about.
  char text[netrova::kAddressTextSize];
  netrova::AddressNumberToText(sender, text);
  Check(std::strlen(text) <= 15 && netrova::AddressNumberFromText(text) == sender);

  // The checksum: with its own checksum written in, any message sums to 0.
  if (received.size() >= 4) {
    std::vector<uint8_t> message(received);
    message[2] = message[3] = 0;
    const uint16_t sum = netrova::InternetChecksum(message.data(), message.size());
    message[2] = uint8_t(sum);
    message[3] = uint8_t(sum >> 8);
    Check(netrova::InternetChecksum(message.data(), message.size()) == 0);
  }

  // A request built from the input's numbers reads back on every way in.
  if (received.size() >= 8) {
    const uint16_t identifier = uint16_t(received[0] | received[1] << 8);
    const uint16_t sequence = uint16_t(received[2] | received[3] << 8);
    const uint32_t tick = Word(&received[4]);
    uint8_t request[netrova::kEchoRequestSize];
    Check(netrova::BuildEchoRequest(request, sizeof request - 1, identifier, sequence, tick) == 0);
    Check(netrova::BuildEchoRequest(request, sizeof request, identifier, sequence, tick) == sizeof request);
    Check(request[0] == 8 && request[1] == 0 && netrova::InternetChecksum(request, sizeof request) == 0);
    netrova::EchoFields fields;
    Check(netrova::ReadEchoMessage(request, sizeof request, &fields) && fields.echoedTick == tick);
    Check(netrova::ReadEchoData(request + 8, sizeof request - 8, &fields) && fields.echoedTick == tick);
    // Behind an IPv4 header of the length the input's next byte gives.
    const size_t header = received.size() > 8 ? size_t(5 + received[8] % 11) * 4 : 20;
    std::vector<uint8_t> raw(header + sizeof request, 0);
    raw[0] = uint8_t(0x40 | header / 4);
    raw[8] = 64;
    std::memcpy(raw.data() + header, request, sizeof request);
    Check(netrova::ReadRawEchoDatagram(raw.data(), raw.size(), &fields) && fields.echoedTick == tick &&
          fields.ttl == 64);
  }
  return 0;
}
