// The one portability header for sockets: the handle type, Winsock error
// codes (produced from errno on Linux so that messages are the same), and the
// few calls the engine and the probe make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ipv4/ipv4.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace netrova::platform {

class Event;

#ifdef _WIN32
using SocketHandle = SOCKET;
#else
using SocketHandle = int;
#endif
constexpr SocketHandle kNoSocket = SocketHandle(~0);

// Winsock error codes (the numbers every platform reports here).
namespace wsa {
constexpr int kInterrupted = 10004;
constexpr int kAccessDenied = 10013;
constexpr int kInvalidArgument = 10022;
constexpr int kTooManySockets = 10024; // WSAEMFILE
constexpr int kWouldBlock = 10035;
constexpr int kInProgress = 10036; // WSAEINPROGRESS
constexpr int kNotSocket = 10038;
constexpr int kMessageSize = 10040;
constexpr int kProtocolType = 10041;         // WSAEPROTOTYPE
constexpr int kProtocolNotSupported = 10043; // WSAEPROTONOSUPPORT
constexpr int kSocketTypeNotSupported = 10044;
constexpr int kAddressFamilyNotSupported = 10047;
constexpr int kAddressInUse = 10048;
constexpr int kAddressNotAvailable = 10049;
constexpr int kNetworkDown = 10050;
constexpr int kNetworkUnreachable = 10051;
constexpr int kNoBufferSpace = 10055;
constexpr int kTimedOut = 10060;
constexpr int kConnectionRefused = 10061;
constexpr int kHostUnreachable = 10065;
constexpr int kNotInitialised = 10093;
} // namespace wsa

// Winsock start-up asking for 2.2; `major`/`minor` receive what was granted.
// Linux has nothing to start and grants 2.2.
bool StartSockets(int* major, int* minor);
void StopSockets();

// The error of the last failed socket call on this thread, as a Winsock code.
// On Linux an errno that has no Winsock equivalent comes as it is (a number
// below 10000, which no Winsock code is), so it stays an unknown code.
int LastSocketError();

// The IPv4 socket address of an address number (host order) and a port.
sockaddr_in SocketAddress(uint32_t address, uint16_t port);

// Closes a handle the way the platform does (close or closesocket).
void CloseSocketHandle(SocketHandle handle);

// An owned socket: closed when it goes out of scope.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SocketHandle handle) : handle_(handle) {}
  ~Socket() { Close(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : handle_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;

  static Socket Open(int family, int type, int protocol);

  bool Valid() const { return handle_ != kNoSocket; }
  SocketHandle Handle() const { return handle_; }
  SocketHandle Release();
  void Close();

  bool SetInt(int level, int name, int value);
  bool SetReceiveTimeout(uint32_t milliseconds);
  // Asks for a receive buffer of `bytes`, as much of it as the system
  // allows: on Linux past the system's maximum (net.core.rmem_max) where the
  // process may (SO_RCVBUFFORCE, with CAP_NET_ADMIN), else up to that
  // maximum (SO_RCVBUF, which the kernel caps there); on Windows SO_RCVBUF.
  // The size in effect afterwards (as SO_RCVBUF reads), 0 when unknown.
  int SetLargestReceiveBuffer(int bytes);
  bool ShutdownBoth();
  bool Bind(uint32_t address, uint16_t port); // address number, host order
  // One datagram to address:port; false on failure (LastSocketError tells).
  bool SendTo(const uint8_t* data, size_t length, uint32_t address, uint16_t port);
  // The same, leaving through the interface `interfaceIndex` (an index of
  // BroadcastInterfaces) even to 255.255.255.255, with that interface's
  // address as the source. Later SendTo calls are not steered.
  bool SendToThrough(const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                     uint32_t interfaceIndex);
  // One datagram into `buffer`; a datagram longer than `capacity` counts as a
  // failure, as on Windows. Returns the length, or -1.
  long ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t* sender, uint16_t* senderPort);
  // The same for a datagram that is already there, without waiting for one:
  // kNoneWaiting when there is none. A failed datagram (-1) is consumed, so a
  // drain goes on after it. On Windows the socket must be non-blocking, as
  // ReceiveWaiter::Attach leaves it.
  static constexpr long kNoneWaiting = -2;
  long ReceiveWaiting(uint8_t* buffer, size_t capacity, uint32_t* sender, uint16_t* senderPort);
  // Up to `count` (at most kReceiveBatch) datagrams that are already there,
  // without waiting: datagram i into `capacity` bytes at buffers + i *
  // capacity, its length into lengths[i] (-1 for a failed one, as
  // ReceiveWaiting gives it), its sender into senders[i] and, when `ports`
  // is given, the sender's port into ports[i]. How many came;
  // 0 when none waits. Linux takes them in one call (recvmmsg); Windows has
  // no such call and takes one per call, so that a caller can look at a stop
  // request between them.
#ifdef _WIN32
  static constexpr size_t kReceiveBatch = 1;
#else
  static constexpr size_t kReceiveBatch = 64;
#endif
  size_t ReceiveWaitingBatch(uint8_t* buffers, size_t capacity, size_t count, long* lengths,
                             uint32_t* senders, uint16_t* ports = nullptr);

 private:
  SocketHandle handle_ = kNoSocket;
};

// Waits for a socket to become readable, or for Wake() from another thread.
// The engine's receive loop uses it so that stopping never waits out a
// receive timeout. After Readable the caller takes the datagrams that wait
// with ReceiveWaiting until there are none (or as many as it wants: any left
// make the next Wait return Readable at once); one that arrives after the
// last of them ends the next Wait, so none is left unseen.
class ReceiveWaiter {
 public:
  enum class Result { Readable, Woken, TimedOut, Failed };

  ReceiveWaiter();
  ~ReceiveWaiter();
  ReceiveWaiter(const ReceiveWaiter&) = delete;
  ReceiveWaiter& operator=(const ReceiveWaiter&) = delete;

  // False when the socket cannot be watched; Wait then reports Failed at
  // once, so that the caller falls back on a receive with a timeout. On
  // Windows, watching makes the socket non-blocking; a waiter that can no
  // longer wait makes it blocking again and reports Failed from then on.
  bool Attach(SocketHandle socket);
  Result Wait(uint32_t timeoutMs);
  void Wake(); // stays woken

  struct Impl;

 private:
  Impl* impl_;
};

// Waits up to `timeoutMs` for `socket` to be readable (select); false on
// time-out or failure.
bool WaitReadable(SocketHandle socket, uint32_t timeoutMs);

// What WaitReadableOrSet ended with.
enum class SocketWait { Readable, Set, TimedOut, Failed };

// Waits up to `timeoutMs` for `socket` to be readable or for `event` to be
// set, whichever comes first; an event already set is reported at once, and
// before a socket that is readable too. A null event: the socket alone. The
// socket is left as it was (blocking on Windows).
SocketWait WaitReadableOrSet(SocketHandle socket, Event* event, uint32_t timeoutMs);

// The host's first IPv4 address other than loopback; nothing when there is none.
std::optional<Ipv4Address> FirstHostAddress();

} // namespace netrova::platform
