/*
 * Reads the kernel's text table of neighbours and prompts resolutions with empty UDP datagrams.
 * Send leaves one connected socket per datagram in sockets_, and AwaitAnswers takes each out once
 * poll reports something on it.
 */
#include "platform/neighbours.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/posix/proc_net_arp.h"

namespace netrova::platform {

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
  Socket socket = Socket::Open(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, IPPROTO_UDP);
  if (!socket.Valid()) return false;
  const sockaddr_in to = SocketAddress(address, kPromptPort);
  // Connecting ties the socket to one destination, so the kernel can report that host's port
  // unreachable on it.
  if (::connect(socket.Handle(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return false;
  if (::send(socket.Handle(), "", 0, MSG_NOSIGNAL) != 0) return false;
  sockets_.push_back(std::move(socket));
  return true;
}

void ResolutionPrompt::AwaitAnswers(uint32_t timeoutMs) {
  const uint64_t deadline = MonotonicMicros() + uint64_t(timeoutMs) * 1000;
  while (!sockets_.empty()) {
    const uint64_t now = MonotonicMicros();
    if (now >= deadline) return;
    std::vector<pollfd> watched;
    for (const Socket& socket : sockets_) watched.push_back({socket.Handle(), POLLIN, 0});
    // Rounded up: 1500 microseconds left wait 2 ms. Rounded down, the last fraction would be a
    // wait of 0 and the loop would spin.
    const int ready = ::poll(watched.data(), watched.size(), int((deadline - now + 999) / 1000));
    // After an interruption revents are still 0, so nothing is dropped and the loop waits for the
    // time left.
    if (ready < 0 && errno != EINTR) return;
    // An answer is an error on the socket (port unreachable): reading it clears it.
    for (size_t i = watched.size(); i-- > 0;) {
      if (watched[i].revents == 0) continue;
      char byte;
      (void)::recv(watched[i].fd, &byte, sizeof byte, 0);
      // Going from the last index down keeps the lower indices of `watched` and sockets_ in step
      // after an erase.
      sockets_.erase(sockets_.begin() + long(i));
    }
  }
}

ArpRequest RequestHardwareAddress(uint32_t, HardwareAddress*) { return ArpRequest::NotSupported; }

} // namespace netrova::platform
