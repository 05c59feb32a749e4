#include "platform/posix/netlink_neighbours.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace netrova::platform {

namespace {
template <typename T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
} // namespace

std::vector<NetlinkNeighbour> ParseNeighbourMessages(const uint8_t* data, size_t length, bool* done) {
  std::vector<NetlinkNeighbour> found;
  size_t at = 0;
  while (length - at >= sizeof(nlmsghdr)) {
    const nlmsghdr header = Read<nlmsghdr>(data + at);
    if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > length - at) break;
    const uint8_t* body = data + at + NLMSG_HDRLEN;
    const size_t bodyLength = header.nlmsg_len > NLMSG_HDRLEN ? header.nlmsg_len - NLMSG_HDRLEN : 0;
    at += NLMSG_ALIGN(header.nlmsg_len) < length - at ? NLMSG_ALIGN(header.nlmsg_len) : length - at;
    if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
      *done = true;
      continue;
    }
    if (header.nlmsg_type != RTM_NEWNEIGH || bodyLength < NLMSG_ALIGN(sizeof(ndmsg))) continue;
    const ndmsg entry = Read<ndmsg>(body);
    if (entry.ndm_family != AF_INET) continue;
    NetlinkNeighbour neighbour;
    neighbour.nud = entry.ndm_state;
    bool hasAddress = false;
    for (size_t a = NLMSG_ALIGN(sizeof(ndmsg)); bodyLength - a >= sizeof(rtattr);) {
      const rtattr attribute = Read<rtattr>(body + a);
      if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > bodyLength - a) break;
      const uint8_t* value = body + a + RTA_LENGTH(0);
      const size_t valueLength = attribute.rta_len - RTA_LENGTH(0);
      if (attribute.rta_type == NDA_DST && valueLength == 4) {
        neighbour.address = ntohl(Read<uint32_t>(value));
        hasAddress = true;
      } else if (attribute.rta_type == NDA_LLADDR) {
        neighbour.hasHardware = ReadResolvedHardware(value, valueLength, &neighbour.hardware);
      }
      const size_t step = RTA_ALIGN(attribute.rta_len);
      if (step >= bodyLength - a) break;
      a += step;
    }
    if (hasAddress) found.push_back(neighbour);
  }
  return found;
}

NeighbourState StateOfNud(uint16_t nud) {
  if (nud & (NUD_REACHABLE | NUD_PERMANENT | NUD_NOARP)) return NeighbourState::Confirmed;
  if (nud & (NUD_STALE | NUD_DELAY | NUD_PROBE)) return NeighbourState::Unverified;
  if (nud & NUD_INCOMPLETE) return NeighbourState::Resolving;
  if (nud & NUD_FAILED) return NeighbourState::Failed;
  return NeighbourState::None;
}

} // namespace netrova::platform
