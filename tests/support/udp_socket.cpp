/*
 * Wraps one IPv4 UDP socket for tests behind the same calls on Winsock and POSIX. Open must
 * succeed before anything is sent or received; after that, addresses and ports go in and come out
 * in host byte order. A failed call leaves its reason in the error text, while a receive that
 * merely times out returns empty and leaves that text alone.
 */
#include "tests/support/udp_socket.h"

#include <chrono>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace netrova::test {
namespace {

#ifdef _WIN32
using Native = SOCKET;
const uintptr_t kNone = static_cast<uintptr_t>(INVALID_SOCKET);
int LastErrorCode() { return WSAGetLastError(); }
void CloseNative(Native s) { closesocket(s); }

// Winsock 2.2 for the life of the process.
struct WinsockSession {
  bool ok = false;
  WinsockSession() {
    WSADATA data;
    ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (ok) WSACleanup();
  }
};
bool StartSockets() {
  // Started by the first call and kept until the process exits; later calls return the same
  // outcome.
  static WinsockSession session;
  return session.ok;
}
#else
using Native = int;
const uintptr_t kNone = static_cast<uintptr_t>(-1);
int LastErrorCode() { return errno; }
void CloseNative(Native s) { close(s); }
bool StartSockets() { return true; }
#endif

Native AsNative(uintptr_t handle) { return static_cast<Native>(handle); }

} // namespace

UdpSocket::UdpSocket() : handle_(kNone) {}

UdpSocket::~UdpSocket() {
  if (handle_ != kNone) CloseNative(AsNative(handle_));
}

void UdpSocket::Fail(const char* what) {
  // Call this directly after the failing call, since another system call in between may replace
  // the code.
  error_ = std::string(what) + " failed, error " + std::to_string(LastErrorCode());
}

bool UdpSocket::Open(uint16_t port) {
  if (!StartSockets()) {
    error_ = "WSAStartup failed";
    return false;
  }
  Native s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (static_cast<uintptr_t>(s) == kNone) {
    Fail("socket");
    return false;
  }
  // Stored before the options and bind are tried, so the destructor closes the socket even when
  // one of those fails.
  handle_ = static_cast<uintptr_t>(s);
  int on = 1;
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    Fail("setsockopt");
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    Fail("bind");
    return false;
  }
  return true;
}

bool UdpSocket::SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(address);
  int sent = static_cast<int>(sendto(AsNative(handle_), reinterpret_cast<const char*>(data),
                                     static_cast<int>(length), 0, reinterpret_cast<sockaddr*>(&target),
                                     sizeof target));
  if (sent != static_cast<int>(length)) {
    Fail("sendto");
    return false;
  }
  return true;
}

std::optional<Datagram> UdpSocket::Receive(int timeout_ms) {
  // A negative timeout would make poll wait without end.
  if (timeout_ms < 0) timeout_ms = 0;
#ifdef _WIN32
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(AsNative(handle_), &readable);
  // 1500 ms becomes 1 s and 500000 µs.
  timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return std::nullopt;
#else
  pollfd p{AsNative(handle_), POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
#endif
  uint8_t buffer[2048];
  sockaddr_in from{};
#ifdef _WIN32
  int size = sizeof from;
#else
  socklen_t size = sizeof from;
#endif
  int n = static_cast<int>(recvfrom(AsNative(handle_), reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                    reinterpret_cast<sockaddr*>(&from), &size));
  if (n < 0) {
    Fail("recvfrom");
    return std::nullopt;
  }
  Datagram datagram;
  datagram.sender = ntohl(from.sin_addr.s_addr);
  datagram.port = ntohs(from.sin_port);
  // An empty datagram gives a value with no bytes, distinct from the empty result of a timeout.
  datagram.bytes.assign(buffer, buffer + n);
  return datagram;
}

std::vector<Datagram> ReceiveFor(UdpSocket& socket, int window_ms) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so steady traffic cannot stretch the window: each receive gets
  // only the time left.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(window_ms);
  std::vector<Datagram> heard;
  for (;;) {
    // Rounded down to whole milliseconds, so the loop ends when less than one remains.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    if (auto datagram = socket.Receive(static_cast<int>(left))) heard.push_back(std::move(*datagram));
  }
  return heard;
}

} // namespace netrova::test
