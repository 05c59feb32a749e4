#include "platform/sockets.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/event_impl.h"

namespace netrova::platform {

bool StartSockets(int* major, int* minor) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  if (major) *major = LOBYTE(data.wVersion);
  if (minor) *minor = HIBYTE(data.wVersion);
  return true;
}

void StopSockets() { WSACleanup(); }

int LastSocketError() { return WSAGetLastError(); }

Socket Socket::Open(int family, int type, int protocol) { return Socket(::socket(family, type, protocol)); }

void CloseSocketHandle(SocketHandle handle) { ::closesocket(handle); }

bool Socket::SetInt(int level, int name, int value) {
  return ::setsockopt(handle_, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool Socket::SetReceiveTimeout(uint32_t milliseconds) {
  return SetInt(SOL_SOCKET, SO_RCVTIMEO, int(milliseconds)); // a 4-byte count of milliseconds here
}

int Socket::SetLargestReceiveBuffer(int bytes) {
  (void)SetInt(SOL_SOCKET, SO_RCVBUF, bytes);
  int size = 0;
  int length = sizeof size;
  if (::getsockopt(handle_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), &length) != 0) return 0;
  return size;
}

bool Socket::ShutdownBoth() { return ::shutdown(handle_, SD_BOTH) == 0; }

bool Socket::SendTo(const uint8_t* data, size_t length, uint32_t address, uint16_t port) {
  sockaddr_in sa = SocketAddress(address, port);
  return ::sendto(handle_, reinterpret_cast<const char*>(data), int(length), 0,
                  reinterpret_cast<sockaddr*>(&sa), sizeof sa) == int(length);
}

// IP_UNICAST_IF names the interface (its index in network order) for the
// sends that follow, broadcasts included; it is cleared again at once so that
// later sends go where routing sends them.
bool Socket::SendToThrough(const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                           uint32_t interfaceIndex) {
  if (!SetInt(IPPROTO_IP, IP_UNICAST_IF, int(htonl(interfaceIndex)))) return false;
  const bool sent = SendTo(data, length, address, port);
  const int error = WSAGetLastError();
  SetInt(IPPROTO_IP, IP_UNICAST_IF, 0);
  if (!sent) WSASetLastError(error);
  return sent;
}

long Socket::ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t* sender, uint16_t* senderPort) {
  sockaddr_in sa{};
  int size = sizeof sa;
  int n = ::recvfrom(handle_, reinterpret_cast<char*>(buffer), int(capacity), 0,
                     reinterpret_cast<sockaddr*>(&sa), &size);
  if (n == SOCKET_ERROR) return -1; // an oversized datagram fails with WSAEMSGSIZE, and is gone
  if (sender) *sender = ntohl(sa.sin_addr.s_addr);
  if (senderPort) *senderPort = ntohs(sa.sin_port);
  return n;
}

long Socket::ReceiveWaiting(uint8_t* buffer, size_t capacity, uint32_t* sender, uint16_t* senderPort) {
  const long n = ReceiveFrom(buffer, capacity, sender, senderPort);
  if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return kNoneWaiting;
  return n;
}

size_t Socket::ReceiveWaitingBatch(uint8_t* buffers, size_t capacity, size_t count, long* lengths,
                                   uint32_t* senders, uint16_t* ports) {
  if (count == 0) return 0;
  senders[0] = 0; // a failed receive gives none
  if (ports != nullptr) ports[0] = 0;
  const long n = ReceiveWaiting(buffers, capacity, &senders[0], ports);
  if (n == kNoneWaiting) return 0;
  lengths[0] = n;
  return 1;
}

// The socket's network event and a wake event, waited on together; the wake
// event comes first so that a stop is never delayed by a stream of datagrams.
//
// FD_READ is recorded once and then again only after a recvfrom, so the
// event is reset when Wait reports it, before the caller receives: a datagram
// that arrives while the caller drains sets it again (as does one the caller
// leaves waiting), and the next Wait sees it. Reset after the drain instead,
// a datagram arriving between the last recvfrom and the reset would never be
// signalled.
struct ReceiveWaiter::Impl {
  SOCKET socket = INVALID_SOCKET;
  WSAEVENT readable = WSA_INVALID_EVENT;
  HANDLE wake = nullptr;

  // Back to a plain blocking socket, which the caller's receive timeout paces.
  void Detach() {
    if (readable == WSA_INVALID_EVENT) return;
    WSAEventSelect(socket, nullptr, 0);
    u_long blocking = 0;
    ioctlsocket(socket, FIONBIO, &blocking);
    WSACloseEvent(readable);
    readable = WSA_INVALID_EVENT;
  }
};

ReceiveWaiter::ReceiveWaiter() : impl_(new Impl) {
  impl_->wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ReceiveWaiter::~ReceiveWaiter() {
  // The socket may be closed already: only the event is ours to release.
  if (impl_->readable != WSA_INVALID_EVENT) WSACloseEvent(impl_->readable);
  if (impl_->wake) CloseHandle(impl_->wake);
  delete impl_;
}

bool ReceiveWaiter::Attach(SocketHandle socket) {
  if (impl_->wake == nullptr || socket == INVALID_SOCKET) return false;
  impl_->socket = socket;
  impl_->readable = WSACreateEvent();
  if (impl_->readable == WSA_INVALID_EVENT) return false;
  if (WSAEventSelect(socket, impl_->readable, FD_READ) == 0) return true;
  // Half attached, the event would never be set and every Wait would time
  // out: without it, Wait reports Failed and the caller receives on its own.
  impl_->Detach();
  return false;
}

ReceiveWaiter::Result ReceiveWaiter::Wait(uint32_t timeoutMs) {
  if (impl_->readable == WSA_INVALID_EVENT) return Result::Failed;
  HANDLE handles[2] = {impl_->wake, impl_->readable};
  DWORD result = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
  if (result == WAIT_OBJECT_0) return Result::Woken;
  if (result == WAIT_OBJECT_0 + 1) {
    WSAResetEvent(impl_->readable); // before the caller drains: see Impl
    return Result::Readable;
  }
  if (result == WAIT_TIMEOUT) return Result::TimedOut;
  // A non-blocking socket that nothing can wait for would leave the caller
  // spinning on "would block": give it back its blocking receive.
  impl_->Detach();
  return Result::Failed;
}

void ReceiveWaiter::Wake() { SetEvent(impl_->wake); }

bool WaitReadable(SocketHandle socket, uint32_t timeoutMs) {
  fd_set read;
  FD_ZERO(&read);
  FD_SET(socket, &read);
  timeval tv{};
  tv.tv_sec = long(timeoutMs / 1000);
  tv.tv_usec = long((timeoutMs % 1000) * 1000);
  return ::select(0, &read, nullptr, nullptr, &tv) == 1;
}

// The socket's readiness becomes an event of its own for the time of the
// wait (WSAEventSelect, which records a datagram that waits already), so that
// one WaitForMultipleObjects serves both.
SocketWait WaitReadableOrSet(SocketHandle socket, Event* event, uint32_t timeoutMs) {
  if (event == nullptr) return WaitReadable(socket, timeoutMs) ? SocketWait::Readable : SocketWait::TimedOut;
  WSAEVENT readable = WSACreateEvent();
  if (readable == WSA_INVALID_EVENT) return SocketWait::Failed;
  if (WSAEventSelect(socket, readable, FD_READ) != 0) {
    WSACloseEvent(readable);
    return SocketWait::Failed;
  }
  HANDLE handles[2] = {NativeHandle(*event), readable};
  const DWORD result = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
  // Watching made the socket non-blocking: it is given back as it was.
  WSAEventSelect(socket, nullptr, 0);
  u_long nonBlocking = 0;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  WSACloseEvent(readable);
  if (result == WAIT_OBJECT_0) return SocketWait::Set;
  if (result == WAIT_OBJECT_0 + 1) return SocketWait::Readable;
  if (result == WAIT_TIMEOUT) return SocketWait::TimedOut;
  return SocketWait::Failed;
}

std::optional<Ipv4Address> FirstHostAddress() {
  char name[100] = {};
  if (::gethostname(name, sizeof name) != 0) return std::nullopt;
  hostent* entry = ::gethostbyname(name);
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list[0] == nullptr)
    return std::nullopt;
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  return Ipv4Address(ntohl(address.s_addr));
}

} // namespace netrova::platform
