#include "platform/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "platform/event.h"
#include "platform/posix/event_watch.h"
#include "platform/posix/packet_info_send.h"

namespace netrova::platform {

// Linux needs no start-up, so this succeeds at once and reports version 2.2; either pointer may be
// null.
bool StartSockets(int* major, int* minor) {
  if (major) *major = 2;
  if (minor) *minor = 2;
  return true;
}

void StopSockets() {}

int LastSocketError() {
  switch (errno) {
    case EINTR: return wsa::kInterrupted;
    case EACCES:
    case EPERM: return wsa::kAccessDenied;
    case EINVAL: return wsa::kInvalidArgument;
    case EMFILE:
    case ENFILE: return wsa::kTooManySockets;
    case EAGAIN: return wsa::kTimedOut; // what a receive time-out gives on Windows
    case EINPROGRESS: return wsa::kInProgress;
    case EBADF:
    case ENOTSOCK: return wsa::kNotSocket;
    case EMSGSIZE: return wsa::kMessageSize;
    case EPROTOTYPE: return wsa::kProtocolType;
    case EPROTONOSUPPORT: return wsa::kProtocolNotSupported;
    case ESOCKTNOSUPPORT: return wsa::kSocketTypeNotSupported;
    case EAFNOSUPPORT: return wsa::kAddressFamilyNotSupported;
    case EADDRINUSE: return wsa::kAddressInUse;
    case EADDRNOTAVAIL: return wsa::kAddressNotAvailable;
    case ENETDOWN: return wsa::kNetworkDown;
    case ENETUNREACH: return wsa::kNetworkUnreachable;
    case ENOBUFS:
    case ENOMEM: return wsa::kNoBufferSpace;
    case ETIMEDOUT: return wsa::kTimedOut;
    case ECONNREFUSED: return wsa::kConnectionRefused;
    case EHOSTUNREACH: return wsa::kHostUnreachable;
    // No Winsock equivalent: the system's own code, unchanged, which is no
    // Winsock code (they start at 10000) and so stays unknown, instead of
    // passing for an invalid argument.
    default: return errno;
  }
}

Socket Socket::Open(int family, int type, int protocol) {
  // Close-on-exec keeps the descriptor out of programs this process starts. A failed open wraps
  // -1.
  return Socket(::socket(family, type | SOCK_CLOEXEC, protocol));
}

void CloseSocketHandle(SocketHandle handle) { ::close(handle); }

bool Socket::SetInt(int level, int name, int value) {
  return ::setsockopt(handle_, level, name, &value, sizeof value) == 0;
}

bool Socket::SetReceiveTimeout(uint32_t milliseconds) {
  timeval tv{};
  // 1500 ms becomes 1 s and 500000 microseconds. A value of 0 means no time-out to the kernel:
  // receives then block until something comes.
  tv.tv_sec = milliseconds / 1000;
  tv.tv_usec = (milliseconds % 1000) * 1000;
  return ::setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

int Socket::SetLargestReceiveBuffer(int bytes) {
  // The forced form may exceed the system's limit but needs a privilege; without it the plain
  // option is capped at that limit.
  if (!SetInt(SOL_SOCKET, SO_RCVBUFFORCE, bytes)) (void)SetInt(SOL_SOCKET, SO_RCVBUF, bytes);
  int size = 0;
  socklen_t length = sizeof size;
  // Asks what was really granted, since the kernel may cap the request, and Linux reports twice
  // the size set to count its own overhead.
  if (::getsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) return 0;
  return size;
}

bool Socket::ShutdownBoth() { return ::shutdown(handle_, SHUT_RDWR) == 0; }

bool Socket::SendTo(const uint8_t* data, size_t length, uint32_t address, uint16_t port) {
  sockaddr_in sa = SocketAddress(address, port);
  // Without MSG_NOSIGNAL a send on a broken connection could raise SIGPIPE and end the process.
  return ::sendto(handle_, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
         ssize_t(length);
}

// The interface travels with the one datagram (IP_PKTINFO): the kernel routes
// even a limited broadcast out of that interface and takes its address as the
// source, and the socket keeps no state that could steer a later send.
bool Socket::SendToThrough(const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                           uint32_t interfaceIndex) {
  return SendWithPacketInfo(handle_, data, length, address, port, interfaceIndex, 0, MSG_NOSIGNAL);
}

namespace {

// Shared by the blocking and the non-blocking receive, which differ only in `flags`.
long Receive(int handle, int flags, uint8_t* buffer, size_t capacity, uint32_t* sender,
             uint16_t* senderPort) {
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  // MSG_TRUNC makes the kernel report the datagram's real length, so an
  // oversized one fails here as it does on Windows.
  ssize_t n =
      ::recvfrom(handle, buffer, capacity, flags | MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &size);
  if (n < 0) return -1;
  // With a capacity of 1024, a 1500-byte datagram gives n = 1500 and fails; it has left the queue
  // all the same.
  if (size_t(n) > capacity) {
    // The call itself succeeded, so errno is set by hand for LastSocketError to give kMessageSize.
    errno = EMSGSIZE;
    return -1;
  }
  if (sender) *sender = ntohl(sa.sin_addr.s_addr);
  if (senderPort) *senderPort = ntohs(sa.sin_port);
  return long(n);
}

} // namespace

long Socket::ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t* sender, uint16_t* senderPort) {
  return Receive(handle_, 0, buffer, capacity, sender, senderPort);
}

long Socket::ReceiveWaiting(uint8_t* buffer, size_t capacity, uint32_t* sender, uint16_t* senderPort) {
  const long n = Receive(handle_, MSG_DONTWAIT, buffer, capacity, sender, senderPort);
  // Tells an empty queue apart from a real failure, which stays -1.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNoneWaiting;
  return n;
}

// recvmmsg cost less CPU per datagram than recvfrom until EAGAIN where a
// backlog waits, as after a big site's burst; as datagrams trickle in, both
// cost the same (tests/bench/drain_bench.cpp).
size_t Socket::ReceiveWaitingBatch(uint8_t* buffers, size_t capacity, size_t count, long* lengths,
                                   uint32_t* senders, uint16_t* ports) {
  // The arrays below hold kReceiveBatch entries, so a larger request is cut to that and the caller
  // gets fewer than it asked for.
  if (count > kReceiveBatch) count = kReceiveBatch;
  if (count == 0) return 0;
  mmsghdr messages[kReceiveBatch] = {};
  iovec slices[kReceiveBatch];
  sockaddr_in from[kReceiveBatch] = {};
  for (size_t i = 0; i < count; ++i) {
    // Datagram i lands at i * capacity: with a capacity of 1500 the third starts at byte 3000, so
    // `buffers` must hold count * capacity bytes.
    slices[i] = {buffers + i * capacity, capacity};
    messages[i].msg_hdr.msg_iov = &slices[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = &from[i];
    messages[i].msg_hdr.msg_namelen = sizeof from[i];
  }
  const int n = ::recvmmsg(handle_, messages, unsigned(count), MSG_DONTWAIT, nullptr);
  // The call fails only when the first receive does; an error after that still returns the
  // datagrams already taken.
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    lengths[0] = -1; // as ReceiveWaiting reports a failed receive
    senders[0] = 0;
    if (ports != nullptr) ports[0] = 0;
    return 1;
  }
  for (size_t i = 0; i < size_t(n); ++i) {
    // A datagram longer than `capacity` fails, as on Windows.
    lengths[i] = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 ? -1 : long(messages[i].msg_len);
    senders[i] = ntohl(from[i].sin_addr.s_addr);
    if (ports != nullptr) ports[i] = ntohs(from[i].sin_port);
  }
  return size_t(n);
}

struct ReceiveWaiter::Impl {
  int socket = -1;
  int wake[2] = {-1, -1}; // a pipe: its read end becomes readable on Wake
};

ReceiveWaiter::ReceiveWaiter() : impl_(new Impl) {
  // Non-blocking, so that Wake cannot hang on a full pipe. If there is no pipe, both ends stay -1
  // and Attach reports false.
  if (::pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0) impl_->wake[0] = impl_->wake[1] = -1;
}

ReceiveWaiter::~ReceiveWaiter() {
  // Only the pipe is closed; the attached socket remains its owner's.
  for (int fd : impl_->wake)
    if (fd >= 0) ::close(fd);
  delete impl_;
}

bool ReceiveWaiter::Attach(SocketHandle socket) {
  if (socket < 0) return false;
  impl_->socket = socket;
  return impl_->wake[0] >= 0;
}

ReceiveWaiter::Result ReceiveWaiter::Wait(uint32_t timeoutMs) {
  if (impl_->socket < 0) return Result::Failed;
  pollfd fds[2] = {{impl_->wake[0], POLLIN, 0}, {impl_->socket, POLLIN, 0}};
  int n = ::poll(fds, 2, timeoutMs == 0xFFFFFFFF ? -1 : int(timeoutMs));
  // An interrupting signal counts as a time-out, so TimedOut can come before the time is up.
  if (n < 0) return errno == EINTR ? Result::TimedOut : Result::Failed;
  if (n == 0) return Result::TimedOut;
  // Tested first, so a wake wins over waiting data. Nothing here empties the pipe: after one Wake,
  // later waits end at once as Woken.
  if (fds[0].revents) return Result::Woken;
  // An error on the socket ends up here too; the receive that follows then reports it.
  return Result::Readable;
}

void ReceiveWaiter::Wake() {
  const char byte = 1;
  // A failed write is ignored: a full pipe is already readable, which is all the waiter needs.
  if (impl_->wake[1] >= 0) (void)!::write(impl_->wake[1], &byte, 1);
}

bool WaitReadable(SocketHandle socket, uint32_t timeoutMs) {
  pollfd fd = {socket, POLLIN, 0};
  // A failure or an interruption gives false, just as a time-out does.
  return ::poll(&fd, 1, int(timeoutMs)) == 1;
}

SocketWait WaitReadableOrSet(SocketHandle socket, Event* event, uint32_t timeoutMs) {
  const int timeout = timeoutMs == 0xFFFFFFFF ? -1 : int(timeoutMs);
  int wake[2] = {-1, -1};
  // The pipe lives for this call only, and without an event none is made.
  if (event != nullptr && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return SocketWait::Failed;
  // An event set before this point writes its byte at once, so a Set just ahead of the poll is not
  // missed.
  if (event != nullptr) WatchEvent(*event, wake[1]);
  pollfd fds[2] = {{wake[0], POLLIN, 0}, {socket, POLLIN, 0}}; // a negative descriptor is passed over
  const int n = ::poll(fds, 2, timeout);
  // Kept now because the clean-up below may overwrite errno.
  const int error = errno;
  if (event != nullptr) {
    // Must come before the closes: a Set in between would write to a closed descriptor, or to an
    // unrelated file that had been given its number.
    UnwatchEvent(*event, wake[1]);
    ::close(wake[0]);
    ::close(wake[1]);
  }
  if (n < 0) return error == EINTR ? SocketWait::TimedOut : SocketWait::Failed;
  if (n == 0) return SocketWait::TimedOut;
  if (fds[0].revents != 0) return SocketWait::Set;
  return SocketWait::Readable;
}

// Takes the first IPv4 address, in the system's order, of an interface that is up and not
// loopback; empty when there is none or the list cannot be had.
std::optional<Ipv4Address> FirstHostAddress() {
  std::optional<Ipv4Address> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    found = Ipv4Address(ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
    // Leaves the loop instead of returning, so that the list is still freed.
    break;
  }
  ::freeifaddrs(list);
  return found;
}

} // namespace netrova::platform
