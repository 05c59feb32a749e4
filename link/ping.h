// The reachability probe: does an IPv4 address answer an ICMP echo request
// within 5 seconds?
//
// One request per call, built in place in the object. The request goes out
// on a raw ICMP socket; where the process may not open one, on the system's
// unprivileged echo (an ICMP datagram socket on Linux, the ICMP echo service
// on Windows), with the same bound and the same meaning of the result. Only
// when no way at all can be used is the answer false without sending.
//
// The probe does not start the platform's sockets; the process must have
// (the engine's Start does).
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/icmp_echo.h"
#include "platform/cancel.h"
#include "platform/sockets.h"

namespace netrova {

// How long a probe waits for its answer, in all.
constexpr uint32_t kPingWaitMs = 5000;

// The ways a probe may send its request. Both are allowed in normal use;
// tests and `netrova probe --no-raw` switch the raw socket off to exercise
// the unprivileged way where the raw socket would open.
struct PingRoutes {
  bool rawSocket = true;
  bool unprivileged = true;
};

// The way the most recent probe sent its request.
enum class PingRoute {
  None,           // nothing could be opened; nothing was sent
  RawSocket,      // SOCK_RAW: datagrams arrive with their IPv4 header
  DatagramSocket, // ICMP datagram socket: the kernel matches the replies
  EchoService,    // the system's echo service sends and matches
};

// What one probe came to, as one value.
enum class PingOutcome {
  Answered,  // an echo reply came from exactly the address
  Silent,    // the request went out (or to the echo service); no answer in time
  NotSent,   // the socket refused to send the request (`sendError` says why); nothing went out
  NoMeans,   // no way to send ICMP could be opened; nothing went out
  Cancelled, // the cancel ended the wait: no evidence either way
};

struct PingResult {
  PingOutcome outcome = PingOutcome::NoMeans;
  PingRoute route = PingRoute::None;
  int sendError = 0; // the Winsock code, for NotSent
};

class CPing {
 public:
  CPing(); // both counters 1, no socket
  explicit CPing(PingRoutes routes);
  ~CPing() = default; // the socket closes with the object
  CPing(const CPing&) = delete;
  CPing& operator=(const CPing&) = delete;

  // True when a datagram from exactly `address` (dotted text, compared with
  // the dotted form of the sender, so "192.168.0.01" never matches) arrives
  // within 5 seconds of sending. ICMP datagrams from other senders that come
  // first are passed over and the wait goes on for what is left of the 5
  // seconds. The socket stays open until the next Ping or Close.
  bool Ping(const char* address);

  // The same probe, as one value: what Ping returns together with the way
  // it went and whether the request could be sent at all.
  PingResult Probe(const char* address);

  // How long later probes wait for their answer (kPingWaitMs until set).
  void SetWait(uint32_t milliseconds) { waitMs_ = milliseconds; }

  // What ends the wait of later probes early (nothing until set): its event
  // within moments of being set, its flag within Cancel::kFlagSliceMs. A
  // cancelled Ping is false, and Cancelled() says why.
  void SetCancel(const platform::Cancel& cancel) { cancel_ = cancel; }
  bool Cancelled() const { return cancelled_; }

  // Closes the socket of the most recent probe, if one is open.
  void Close();

  // What the most recent probe left behind; callers of the dialogs read only
  // the result of Ping, tests and the command read these.
  platform::SocketHandle SocketHandle() const { return socket_.Handle(); }
  const uint8_t* Request() const { return request_; }
  uint32_t Destination() const { return destination_; } // address number
  uint32_t ReplySource() const { return replySource_; } // sender of the last datagram received
  uint32_t EchoedTick() const { return echoedTick_; }
  uint32_t RoundTripMs() const { return roundTripMs_; }
  uint8_t ReplyTtl() const { return replyTtl_; }
  PingRoute Route() const { return route_; }
  uint32_t PassedOver() const { return passedOver_; } // datagrams from other senders
  // The Winsock code of a request that did not go out on the socket (the
  // probe waits all the same); 0 when it went, or went to the echo service.
  int SendError() const { return sendError_; }

 private:
  void BuildRequest();
  bool AwaitAnswer(const char* address);
  bool AskEchoService(const char* address);
  void Received(uint32_t sender, const EchoFields& fields);

  uint8_t request_[kEchoRequestSize] = {};
  uint32_t identifier_ = 1; // low 16 bits go into the next request
  uint32_t sequence_ = 1;   // grows together with the identifier
  platform::Socket socket_;
  uint32_t destination_ = 0; // address number; the port is always 0
  uint32_t replySource_ = 0; // address number
  uint32_t echoedTick_ = 0;
  uint32_t roundTripMs_ = 0; // tick count at reception minus the echoed tick count
  uint8_t replyTtl_ = 0;

  PingRoutes routes_;
  PingRoute route_ = PingRoute::None;
  uint32_t passedOver_ = 0;
  int sendError_ = 0;
  uint32_t waitMs_ = kPingWaitMs;
  platform::Cancel cancel_;
  bool cancelled_ = false; // the most recent probe was cancelled
};

} // namespace netrova
