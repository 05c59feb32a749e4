// -v's lines: what each kind of datagram looks like on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/netrova/datagram_lines.h"

namespace netrova {
namespace {

// 80 80 80 80 9A F0 85 50 5F 02 00 00 81 81 81 81: the discovery request.
const unsigned char kRequest[16] = {0x80, 0x80, 0x80, 0x80, 0x9A, 0xF0, 0x85, 0x50,
                                    0x5F, 0x02, 0x00, 0x00, 0x81, 0x81, 0x81, 0x81};
// A reply of 70001 with status 1, cut after its status word.
const unsigned char kShort[10] = {0x80, 0x80, 0x80, 0x80, 0x9A, 0x00, 0x86, 0x00, 0x01, 0x00};

NetrovaTraceDatagram Datagram(NetrovaTraceKind kind, const char* peer, unsigned port,
                              const unsigned char* bytes, size_t length, const char* via = "",
                              const char* reason = "", int systemCode = 0) {
  NetrovaTraceDatagram d = NETROVA_TRACE_DATAGRAM_INIT;
  d.kind = kind;
  d.reason = reason;
  std::snprintf(d.peer, sizeof d.peer, "%s", peer);
  d.port = port;
  std::snprintf(d.via, sizeof d.via, "%s", via);
  d.system_code = systemCode;
  d.bytes = bytes;
  d.length = length;
  return d;
}

TEST(DatagramLines, EachKindSaysWhereItWentWhatBecameOfItAndItsBytes) {
  const struct {
    const char* what;
    NetrovaTraceDatagram datagram;
    double seconds;
    const char* notSent;
    const char* wanted;
  } cases[] = {
      {"a broadcast out of one interface",
       Datagram(NETROVA_TRACE_SENT, "255.255.255.255", 40975, kRequest, 16, "192.168.0.20"), 0.0024, "",
       "+0.002 > 255.255.255.255:40975 via 192.168.0.20, 16 bytes: 808080809af085505f02000081818181\n"},
      {"a unicast, no interface named", Datagram(NETROVA_TRACE_SENT, "192.168.0.168", 40975, kRequest, 16),
       12.5, "", "+12.500 > 192.168.0.168:40975, 16 bytes: 808080809af085505f02000081818181\n"},
      {"refused by the system, in its words",
       Datagram(NETROVA_TRACE_SENT, "255.255.255.255", 40975, kRequest, 16, "10.1.0.20", "", 101), 1,
       "ENETUNREACH",
       "+1.000 > 255.255.255.255:40975 via 10.1.0.20, 16 bytes, not sent (ENETUNREACH): 808080809af08550"
       "5f02000081818181\n"},
      {"a reply, from any port", Datagram(NETROVA_TRACE_REPLY, "192.168.0.168", 5000, kRequest, 16), 0.5, "",
       "+0.500 < 192.168.0.168:5000, 16 bytes: 808080809af085505f02000081818181\n"},
      {"this host's own request heard again",
       Datagram(NETROVA_TRACE_FROM_HOST, "192.168.0.20", 40975, kRequest, 16), 0, "",
       "+0.000 < 192.168.0.20:40975, 16 bytes, dropped (from this host): 808080809af085505f020000"
       "81818181\n"},
      {"malformed, the last group short",
       Datagram(NETROVA_TRACE_MALFORMED, "192.168.0.201", 40975, kShort, 10, "", "too short"), 0, "",
       "+0.000 < 192.168.0.201:40975, 10 bytes, dropped (too short): 808080809a0086000100\n"},
      {"one byte", Datagram(NETROVA_TRACE_MALFORMED, "192.168.0.201", 40975, kShort, 1, "", "too short"), 0,
       "", "+0.000 < 192.168.0.201:40975, 1 byte, dropped (too short): 80\n"},
      {"an empty datagram",
       Datagram(NETROVA_TRACE_MALFORMED, "192.168.0.201", 40975, kShort, 0, "", "too short"), 0, "",
       "+0.000 < 192.168.0.201:40975, 0 bytes, dropped (too short)\n"},
      {"too long to be had",
       Datagram(NETROVA_TRACE_MALFORMED, "192.168.0.9", 7, nullptr, 0, "", "longer than 1024 bytes"), 0, "",
       "+0.000 < 192.168.0.9:7, dropped (longer than 1024 bytes)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(DatagramLine(c.datagram, c.seconds, c.notSent), c.wanted) << c.what;
}

TEST(DatagramLines, ATerminalGetsTheBytesInWordsOfFour) {
  EXPECT_EQ(
      DatagramLine(Datagram(NETROVA_TRACE_MALFORMED, "192.168.0.201", 40975, kShort, 10, "", "too short"), 0,
                   "", true),
      "+0.000 < 192.168.0.201:40975, 10 bytes, dropped (too short): 80808080 9a008600 0100\n");
}

} // namespace
} // namespace netrova
