// The neighbour table's readings: which entries count as resolved, and how a
// hardware address is written. Nothing here sends; the table of this
// machine is only read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/neighbours.h"
#ifndef _WIN32
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/posix/netlink_neighbours.h"
#include "platform/posix/proc_net_arp.h"
#endif

namespace netrova::platform {
namespace {

// The third row pins the leading zeros: a byte below 0x10 still takes two digits, so 0x01 is
// written 01 and the text always has 17 characters. The second row pins lower case.
TEST(Neighbours, HardwareAddressesAreLowerCaseHexPairsJoinedByColons) {
  const struct {
    HardwareAddress hardware;
    const char* text;
  } cases[] = {
      {{{0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}}, "02:1a:2b:3c:4d:5e"},
      {{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, "ff:ff:ff:ff:ff:ff"},
      {{{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}}, "00:00:00:00:00:01"},
  };
  for (const auto& c : cases) EXPECT_EQ(HardwareAddressText(c.hardware), c.text);
}

// The length and the pointer are judged on their own, not only the bytes. The rows for no bytes
// and five bytes pass the good buffer with a smaller length, so accepting them would mean the
// length was ignored; the last row pairs a null pointer with a valid length, so the pointer has to
// be checked before anything is read.
TEST(Neighbours, OnlySixBytesNotAllZeroAreAResolvedAddress) {
  const uint8_t six[] = {0x12, 0xc3, 0x9d, 0x53, 0x2a, 0x78};
  const uint8_t zero[] = {0, 0, 0, 0, 0, 0};
  const uint8_t eight[] = {0x12, 0xc3, 0x9d, 0x53, 0x2a, 0x78, 0, 0};
  const struct {
    const char* what;
    const uint8_t* bytes;
    size_t length;
    bool resolved;
  } cases[] = {
      {"six bytes", six, 6, true},
      {"all zero: a resolution pending or failed", zero, 6, false},
      {"no bytes (a multicast entry)", six, 0, false},
      {"five bytes", six, 5, false},
      {"eight bytes", eight, 8, false},
      {"no buffer", nullptr, 6, false},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so a rejected row cannot show the address of an earlier one; its
    // content is read only where the call reported success.
    HardwareAddress out;
    EXPECT_EQ(ReadResolvedHardware(c.bytes, c.length, &out), c.resolved) << c.what;
    if (c.resolved) {
      EXPECT_EQ(HardwareAddressText(out), "12:c3:9d:53:2a:78");
    }
  }
}

// Addresses are numbers with the first octet in the highest byte: 0xC0A80001 is 192.168.0.1. The
// match sought is the second entry, so the search has to go past the first.
TEST(Neighbours, FindNeighbourFindsTheEntryOfAnAddress) {
  const std::vector<Neighbour> table = {{0xC0A800A8, {{1, 2, 3, 4, 5, 6}}},
                                        {0xC0A80001, {{6, 5, 4, 3, 2, 1}}}};
  // Must be an ASSERT: the next line dereferences the result, and a miss is reported as a null
  // pointer.
  ASSERT_NE(FindNeighbour(table, 0xC0A80001), nullptr);
  EXPECT_EQ(HardwareAddressText(FindNeighbour(table, 0xC0A80001)->hardware), "06:05:04:03:02:01");
  EXPECT_EQ(FindNeighbour(table, 0xC0A80002), nullptr);
}

// Only the success of the read is checked, since the entries depend on the machine; an empty table
// passes too.
TEST(Neighbours, ThisHostsTableCanBeRead) {
  std::vector<Neighbour> table;
  EXPECT_TRUE(ReadNeighbourTable(&table));
}

#ifndef _WIN32
const char kHeader[] = "IP address       HW type     Flags       HW address            Mask     Device\n";

// The flags column is a set of bits, of which 0x2 marks a complete entry. The permanent row has
// 0x6, that is 0x2 with 0x4, so the reading must test the bit and not compare the whole value. The
// row with 0x2 and a zero hardware address shows that the bit alone is not enough either.
TEST(ProcNetArp, ListsTheCompleteEntriesOnly) {
  const struct {
    const char* what;
    const char* line;
    const char* address; // nullptr: not listed
    const char* hardware;
  } cases[] = {
      {"complete", "192.168.0.168    0x1         0x2         12:c3:9d:53:2a:78     *        eth0\n",
       "192.168.0.168", "12:c3:9d:53:2a:78"},
      {"complete and permanent",
       "10.1.0.1         0x1         0x6         02:00:00:00:00:01     *        eth1\n", "10.1.0.1",
       "02:00:00:00:00:01"},
      {"upper-case hex", "192.168.0.5      0x1         0x2         3A:A0:47:83:21:7B     *        eth0\n",
       "192.168.0.5", "3a:a0:47:83:21:7b"},
      {"incomplete or failed",
       "192.168.0.77     0x1         0x0         00:00:00:00:00:00     *        eth0\n", nullptr, nullptr},
      {"complete with a zero address",
       "192.168.0.78     0x1         0x2         00:00:00:00:00:00     *     eth0\n", nullptr, nullptr},
      {"a short hardware address",
       "192.168.0.79     0x1         0x2         12:c3:9d:53:2a     *        eth0\n", nullptr, nullptr},
      {"a hardware address with more",
       "192.168.0.80     0x1         0x2         12:c3:9d:53:2a:78:01  *     eth0\n", nullptr, nullptr},
      {"no dotted address", "192.168.0     0x1         0x2         12:c3:9d:53:2a:78     *        eth0\n",
       nullptr, nullptr},
      {"an octet beyond 255",
       "192.168.0.256    0x1         0x2         12:c3:9d:53:2a:78     *        eth0\n", nullptr, nullptr},
      {"flags that are no number",
       "192.168.0.81     0x1         zz          12:c3:9d:53:2a:78     *     eth0\n", nullptr, nullptr},
      {"a cut line", "192.168.0.82     0x1\n", nullptr, nullptr},
      {"an empty line", "\n", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Each row is parsed behind a header of its own, so one malformed line cannot affect the
    // verdict on another.
    const std::vector<Neighbour> found = ParseProcNetArp(std::string(kHeader) + c.line);
    if (c.address == nullptr) {
      EXPECT_TRUE(found.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.what;
    // Room for the longest dotted address, 15 characters, and the terminator.
    char text[16];
    const uint32_t a = found[0].address;
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    EXPECT_STREQ(text, c.address) << c.what;
    EXPECT_EQ(HardwareAddressText(found[0].hardware), c.hardware) << c.what;
  }
}

// The unresolved entry stands between two good ones to show that it is skipped without ending the
// reading, and the last line has no line end, so the end of the text must close a line as well.
TEST(ProcNetArp, TheHeaderIsNoEntryAndEveryLineAfterItIsRead) {
  EXPECT_TRUE(ParseProcNetArp(kHeader).empty());
  EXPECT_TRUE(ParseProcNetArp("").empty());
  const std::vector<Neighbour> found = ParseProcNetArp(
      std::string(kHeader) +
      "192.168.0.168    0x1         0x2         12:c3:9d:53:2a:78     *        eth0\n"
      "192.168.0.77     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
      "192.168.0.5      0x1         0x2         3a:a0:47:83:21:7b     *        eth0"); // no line end
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].address, 0xC0A800A8u);
  EXPECT_EQ(found[1].address, 0xC0A80005u);
}

// The address column is read as strictly as a typed address: what the C
// library's number reading would also take (a sign before an octet) is no
// address of the table.
TEST(ProcNetArp, AnAddressWithASignIsNoEntry) {
  // The last line is the subtle one: -0 has the value 0, so a range check on the octet would let
  // it through, and only refusing the sign itself rejects it.
  const char* const lines[] = {
      "+192.168.0.83    0x1         0x2         12:c3:9d:53:2a:78     *        eth0\n",
      "192.168.+0.84    0x1         0x2         12:c3:9d:53:2a:78     *        eth0\n",
      "192.168.0.-0     0x1         0x2         12:c3:9d:53:2a:78     *        eth0\n",
  };
  for (const char* line : lines) EXPECT_TRUE(ParseProcNetArp(std::string(kHeader) + line).empty()) << line;
}

// One RTM_NEWNEIGH message: header, ndmsg, NDA_DST, and NDA_LLADDR with
// `hardwareLength` bytes.
std::vector<uint8_t> NeighbourMessage(uint32_t address, uint16_t nud, size_t hardwareLength = 6,
                                      uint8_t family = AF_INET) {
  // Zeroed room for the header and the body comes first; the header is filled in last, because its
  // length is known only once the attributes are appended.
  std::vector<uint8_t> m(NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ndmsg)));
  ndmsg body{};
  body.ndm_family = family;
  body.ndm_state = nud;
  std::memcpy(m.data() + NLMSG_HDRLEN, &body, sizeof body);
  // The length field counts the attribute header and the bare value, while the space taken is
  // rounded up to a multiple of 4. Six hardware bytes give a length of 10 and take 12 bytes;
  // resize leaves the two padding bytes zero.
  const auto attribute = [&m](uint16_t type, const void* value, size_t length) {
    rtattr a{};
    a.rta_type = type;
    a.rta_len = uint16_t(RTA_LENGTH(length));
    const size_t at = m.size();
    m.resize(at + RTA_SPACE(length));
    std::memcpy(m.data() + at, &a, sizeof a);
    std::memcpy(m.data() + at + RTA_LENGTH(0), value, length);
  };
  // Netlink carries the address in network byte order, while the tests and the parsed entries use
  // host order.
  const uint32_t wire = htonl(address);
  attribute(NDA_DST, &wire, sizeof wire);
  // Holds the eight bytes of the longest case used here; a larger hardwareLength would read past
  // the array.
  const uint8_t hardware[8] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f, 0x70};
  attribute(NDA_LLADDR, hardware, hardwareLength);
  nlmsghdr header{};
  // The total includes the padding, so it is a multiple of 4 and a second message can be appended
  // directly behind the first.
  header.nlmsg_len = uint32_t(m.size());
  header.nlmsg_type = RTM_NEWNEIGH;
  std::memcpy(m.data(), &header, sizeof header);
  return m;
}

TEST(NetlinkNeighbours, ReadsTheEntriesAndTheirStatesAndStopsAtWhatDoesNotFit) {
  const uint32_t a = 0xC0A80065, b = 0xC0A80066; // .101, .102
  std::vector<uint8_t> both = NeighbourMessage(a, NUD_STALE);
  const std::vector<uint8_t> second = NeighbourMessage(b, NUD_REACHABLE, 8); // 8 bytes: no Ethernet address
  both.insert(both.end(), second.begin(), second.end());
  bool done = false;
  const std::vector<NetlinkNeighbour> read = ParseNeighbourMessages(both.data(), both.size(), &done);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].address, a);
  EXPECT_TRUE(read[0].hasHardware);
  EXPECT_EQ(HardwareAddressText(read[0].hardware), "02:1a:2b:3c:4d:5e");
  EXPECT_EQ(StateOfNud(read[0].nud), NeighbourState::Unverified);
  EXPECT_EQ(read[1].address, b);
  // An entry whose hardware address has the wrong length is still listed, with its state, but
  // without hardware.
  EXPECT_FALSE(read[1].hasHardware);
  // The buffer holds no end-of-dump message, so the reader must not report the dump as finished.
  EXPECT_FALSE(done);

  // Cut anywhere, the bytes give the whole messages before the cut and nothing else.
  for (size_t cut = 0; cut < both.size(); ++cut) {
    const std::vector<NetlinkNeighbour> part = ParseNeighbourMessages(both.data(), cut, &done);
    // Both messages are 48 bytes long: 16 of header, 12 of body, 8 for the address and 12 for the
    // hardware. Cuts from 0 to 47 may therefore give no entry, and cuts from 48 to 95 at most the
    // first.
    EXPECT_LE(part.size(), cut >= both.size() - second.size() ? 1u : 0u) << "cut at " << cut;
  }
  // A length that claims more than there is ends the reading.
  std::vector<uint8_t> lying = NeighbourMessage(a, NUD_STALE);
  // The length is the first field of the header, so the copy replaces just that. Adding 16 to this
  // value wraps to 0 in 32 bits, so the claim has to be compared with the bytes left, not through
  // a 32-bit sum.
  const uint32_t huge = 0xFFFFFFF0u;
  std::memcpy(lying.data(), &huge, sizeof huge);
  EXPECT_TRUE(ParseNeighbourMessages(lying.data(), lying.size(), &done).empty());
  // IPv6 entries are not ours.
  const std::vector<uint8_t> six = NeighbourMessage(a, NUD_REACHABLE, 6, AF_INET6);
  // The message still carries a four-byte address and good hardware, so the family field alone
  // sets it apart from an accepted entry.
  EXPECT_TRUE(ParseNeighbourMessages(six.data(), six.size(), &done).empty());
}

// The kernel's states are single bits, except NUD_NONE, which is 0: no bit test can match it, so
// it has to be what remains when no other state applies.
TEST(NetlinkNeighbours, StatesAsTheChecksNeedThem) {
  const struct {
    uint16_t nud;
    NeighbourState state;
  } cases[] = {
      {NUD_REACHABLE, NeighbourState::Confirmed},
      {NUD_PERMANENT, NeighbourState::Confirmed},
      {NUD_NOARP, NeighbourState::Confirmed},
      {NUD_STALE, NeighbourState::Unverified},
      {NUD_DELAY, NeighbourState::Unverified},
      {NUD_PROBE, NeighbourState::Unverified},
      {NUD_INCOMPLETE, NeighbourState::Resolving},
      {NUD_FAILED, NeighbourState::Failed},
      {NUD_NONE, NeighbourState::None},
  };
  for (const auto& c : cases) EXPECT_EQ(StateOfNud(c.nud), c.state) << c.nud;
}
#endif

} // namespace
} // namespace netrova::platform
