#include "tools/tracker-sim/tracker_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/packet_info_send.h"

namespace sim {

TrackerSocket::~TrackerSocket() {
  if (fd_ >= 0) close(fd_);
}

bool TrackerSocket::Open(uint16_t port, std::string* error) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int on = 1;
  // SO_REUSEADDR affects bind only if set before it; without SO_BROADCAST, sends to a broadcast
  // address fail with EACCES.
  if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
    *error = std::string("setsockopt: ") + std::strerror(errno);
    // The descriptor stays in fd_, so the destructor still releases it.
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    *error = std::string("bind: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool TrackerSocket::Receive(uint8_t* buffer, size_t capacity, Received* from) {
  sockaddr_in sender{};
  socklen_t size = sizeof sender;
  ssize_t n = recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &size);
  if (n < 0) return false;
  from->sender = ntohl(sender.sin_addr.s_addr);
  from->port = ntohs(sender.sin_port);
  // MSG_TRUNC makes n the datagram's full size: 1500 bytes into a 1024-byte buffer give n = 1500,
  // clamped here to the 1024 stored.
  from->length = static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity;
  return true;
}

bool TrackerSocket::SendFrom(uint32_t source, uint32_t to, uint16_t port, const uint8_t* data,
                             size_t length) {
  return netrova::platform::SendWithPacketInfo(fd_, data, length, to, port, 0, source, 0);
}

} // namespace sim
