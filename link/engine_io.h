// What the socket engine does with its socket, as an interface the engine is
// built with: sending a datagram, waiting for the socket to be readable and
// receiving. The system's implementation is the default; a program that tests
// the engine's handling of a failing or slow system hands it one of its own.
// The engine calls through it always, so that every build has one engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/event.h"
#include "platform/sockets.h"

namespace netrova {

class EngineIo {
 public:
  // One datagram to `address`:`port`, or out of interface `interfaceIndex`
  // only; 0 when it went out, else the system's (Winsock) code.
  virtual int SendTo(platform::Socket& socket, const uint8_t* data, size_t length, uint32_t address,
                     uint16_t port) = 0;
  virtual int SendToThrough(platform::Socket& socket, const uint8_t* data, size_t length, uint32_t address,
                            uint16_t port, uint32_t interfaceIndex) = 0;

  // The receive thread's wait for its socket: readable, woken by a stop
  // (`stop` is set before the waiter is woken), timed out, or failed.
  virtual platform::ReceiveWaiter::Result WaitReadable(platform::ReceiveWaiter& waiter, platform::Event& stop,
                                                       uint32_t timeoutMs) = 0;

  // The receives of platform::Socket of the same names.
  virtual size_t ReceiveWaitingBatch(platform::Socket& socket, uint8_t* buffers, size_t capacity,
                                     size_t count, long* lengths, uint32_t* senders, uint16_t* ports) = 0;
  virtual long ReceiveFrom(platform::Socket& socket, uint8_t* buffer, size_t capacity, uint32_t* sender,
                           uint16_t* senderPort) = 0;

  // A consumer's take of a record, while it holds the engine's record lock:
  // where a consumer thread that the system leaves unscheduled would pause.
  // The system's own returns at once.
  virtual void InTake() = 0;

 protected:
  // Nobody deletes an implementation through the interface; a trivial
  // destructor lets the system's be made at compile time and never destroyed.
  ~EngineIo() = default;
};

// The system's implementation: the socket's own calls.
EngineIo& SystemEngineIo();

// What the engines made without one run on: the shared engine of the process
// (link/engine_share.h) and every CSockServer built without an EngineIo. The
// system's unless a program chose another; a choice counts for engines made
// after it. `io` must outlive them; null chooses the system's again.
void ChooseEngineIo(EngineIo* io);
EngineIo& ChosenEngineIo();

} // namespace netrova
