#include "platform/neighbours.h"

#include <errno.h>
#include <linux/errqueue.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/posix/netlink_neighbours.h"
#include "platform/posix/proc_net_arp.h"

namespace netrova::platform {

namespace {
// How long a prompt waits for room in the socket's send buffer: a LAN
// resolves within milliseconds.
constexpr uint32_t kRoomWaitMs = 200;
} // namespace

bool ReadNeighbourTable(std::vector<Neighbour>* out) {
  out->clear();
  std::ifstream file("/proc/net/arp"); // this process's network namespace
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return false;
  *out = ParseProcNetArp(text.str());
  return true;
}

bool ResolutionPrompt::Send(uint32_t address) {
  if (!socketsStarted_) return false;
  if (!socket_.Valid()) {
    socket_ = Socket::Open(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, IPPROTO_UDP);
    // The answers come to the error queue, each with the destination it answers.
    if (!socket_.Valid() || !socket_.SetInt(IPPROTO_IP, IP_RECVERR, 1)) {
      socket_.Close();
      return false;
    }
  }
  const sockaddr_in to = SocketAddress(address, kPromptPort);
  const auto send = [&] {
    return ::sendto(socket_.Handle(), "", 0, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == 0;
  };
  bool sent = send();
  for (int tries = 1; !sent && tries < 4; ++tries) {
    if (errno == EAGAIN || errno == ENOBUFS) {
      // The datagrams waiting for their destinations' resolution fill the
      // socket's send buffer; each resolution makes room.
      pollfd writable{socket_.Handle(), POLLOUT, 0};
      if (::poll(&writable, 1, int(kRoomWaitMs)) <= 0) return false;
    } else if (errno != ECONNREFUSED && errno != EHOSTUNREACH && errno != EHOSTDOWN && errno != ENETUNREACH) {
      return false;
    } // else: an earlier destination's answer, which the socket reports once, at the next send
    sent = send();
  }
  if (!sent) return false;
  waiting_.push_back(address);
  return true;
}

void ResolutionPrompt::AwaitAnswers(uint32_t timeoutMs) {
  const uint64_t deadline = MonotonicMicros() + uint64_t(timeoutMs) * 1000;
  while (!waiting_.empty()) {
    const uint64_t now = MonotonicMicros();
    if (now >= deadline) return;
    pollfd watched{socket_.Handle(), 0, 0}; // POLLERR is always reported
    const int ready = ::poll(&watched, 1, int((deadline - now + 999) / 1000));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    for (;;) {
      sockaddr_in from{};
      char control[256];
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      if (::recvmsg(socket_.Handle(), &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
      const uint32_t answered = ntohl(from.sin_addr.s_addr);
      for (size_t i = waiting_.size(); i-- > 0;)
        if (waiting_[i] == answered) waiting_.erase(waiting_.begin() + long(i));
    }
  }
}

ArpRequest RequestHardwareAddress(uint32_t, HardwareAddress*) { return ArpRequest::NotSupported; }

namespace {

// A netlink socket of the routing family; with `announcements`, one that
// hears the kernel announce every change of a neighbour entry.
Socket OpenNetlink(bool announcements) {
  Socket socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!socket.Valid()) return socket;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = announcements ? RTMGRP_NEIGH : 0;
  if (::bind(socket.Handle(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) socket.Close();
  return socket;
}

// The entry for `address` from a dump of the IPv4 table; false when the
// table could not be read. `found` false when it has no such entry.
bool DumpEntry(uint32_t address, bool* found, NetlinkNeighbour* entry) {
  *found = false;
  Socket socket = OpenNetlink(false);
  if (!socket.Valid()) return false;
  struct {
    nlmsghdr header;
    ndmsg body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETNEIGH;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.ndm_family = AF_INET;
  if (::send(socket.Handle(), &request, sizeof request, 0) != sizeof request) return false;
  // The kernel answers a dump at once; a bound wait keeps a lost answer from holding the caller.
  const uint64_t deadline = MonotonicMicros() + 1000000;
  std::vector<uint8_t> buffer(32768);
  for (bool done = false; !done;) {
    const long got = ::recv(socket.Handle(), buffer.data(), buffer.size(), 0);
    if (got < 0) {
      const uint64_t now = MonotonicMicros();
      if ((errno != EAGAIN && errno != EINTR) || now >= deadline) return false;
      pollfd watched{socket.Handle(), POLLIN, 0};
      (void)::poll(&watched, 1, int((deadline - now + 999) / 1000));
      continue;
    }
    for (const NetlinkNeighbour& each : ParseNeighbourMessages(buffer.data(), size_t(got), &done))
      if (each.address == address) {
        *found = true;
        *entry = each;
      }
  }
  return true;
}

} // namespace

NeighbourState ReadNeighbourState(uint32_t address, HardwareAddress* hardware) {
  bool found = false;
  NetlinkNeighbour entry;
  if (!DumpEntry(address, &found, &entry)) return NeighbourState::Unknown;
  if (!found) return NeighbourState::None;
  if (entry.hasHardware) *hardware = entry.hardware;
  return StateOfNud(entry.nud);
}

Recheck RecheckNeighbour(uint32_t address, uint32_t timeoutMs, HardwareAddress* hardware) {
  const uint64_t deadline = MonotonicMicros() + uint64_t(timeoutMs) * 1000;
  // Opened before the first read, so that no change after it goes unheard.
  Socket announcements = OpenNetlink(true);
  ResolutionPrompt prompt;
  bool prompted = false;
  for (;;) {
    bool found = false;
    NetlinkNeighbour entry;
    if (!DumpEntry(address, &found, &entry)) return Recheck::NotSupported;
    if (!found) return Recheck::Unanswered;
    switch (StateOfNud(entry.nud)) {
      case NeighbourState::Confirmed:
        if (!entry.hasHardware) return Recheck::Unanswered;
        *hardware = entry.hardware;
        return Recheck::Answered;
      case NeighbourState::Failed:
      case NeighbourState::None: return Recheck::Unanswered;
      case NeighbourState::Unknown: return Recheck::NotSupported;
      case NeighbourState::Unverified:
      case NeighbourState::Resolving: break;
    }
    // A STALE entry is verified once traffic finds it: one datagram sets that off.
    if ((entry.nud & NUD_STALE) && !prompted) prompted = prompt.Send(address);
    const uint64_t now = MonotonicMicros();
    if (now >= deadline || !announcements.Valid()) return Recheck::Unsettled;
    pollfd watched{announcements.Handle(), POLLIN, 0};
    if (::poll(&watched, 1, int((deadline - now + 999) / 1000)) < 0 && errno != EINTR)
      return Recheck::Unsettled;
    uint8_t drained[8192];
    while (::recv(announcements.Handle(), drained, sizeof drained, MSG_DONTWAIT) > 0) {
    }
  }
}

} // namespace netrova::platform
