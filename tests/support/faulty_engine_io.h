// An EngineIo for tests of the engine on a failing or slow system: the
// system's calls, with the faults a test asks for. Hand it to a CSockServer,
// or choose it for the process (netrova::ChooseEngineIo) so that the engines
// made inside the code under test run on it. Faults may be asked for while
// the engine runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/engine_io.h"
#include "platform/event.h"

namespace netrova::test {

class FaultyEngineIo final : public EngineIo {
 public:
  // From now on the discovery request, or the network-setting commands (the
  // datagrams told by their length), fail with Winsock code `code`; 0: they
  // go out again.
  void FailDiscovery(int code) { failDiscovery_ = code; }
  void FailCommands(int code) { failCommands_ = code; }
  // Each later take holds the engine's record lock this long, as a consumer
  // thread that the system does not schedule would; 0: no hold.
  void HoldTakes(uint32_t milliseconds) { takeHoldMs_ = milliseconds; }
  // Before the engine starts: its receive thread waits for nothing but
  // ReleaseReceiver (or a stop), so that datagrams pile up in the socket as
  // behind a busy thread.
  void HoldReceiver() { receiverHeld_ = true; }
  void ReleaseReceiver();
  // The receive thread stops heeding its stop request at its next wait, as
  // a thread stuck in a call would: only a forced end stops it. A stop asked
  // for before it gets there ends it as usual, so a test waits for the
  // stall first: true once the thread is stuck, false after `timeoutMs`.
  void StallReceiver() { receiverStalled_ = true; }
  bool AwaitStall(uint32_t timeoutMs);
  // How often the receive thread has found the socket readable.
  uint32_t ReceiverWakes() const { return wakes_; }

  int SendTo(platform::Socket& socket, const uint8_t* data, size_t length, uint32_t address,
             uint16_t port) override;
  int SendToThrough(platform::Socket& socket, const uint8_t* data, size_t length, uint32_t address,
                    uint16_t port, uint32_t interfaceIndex) override;
  platform::ReceiveWaiter::Result WaitReadable(platform::ReceiveWaiter& waiter, platform::Event& stop,
                                               uint32_t timeoutMs) override;
  size_t ReceiveWaitingBatch(platform::Socket& socket, uint8_t* buffers, size_t capacity, size_t count,
                             long* lengths, uint32_t* senders, uint16_t* ports) override;
  long ReceiveFrom(platform::Socket& socket, uint8_t* buffer, size_t capacity, uint32_t* sender,
                   uint16_t* senderPort) override;
  void InTake() override;

 private:
  // The code a send of `length` bytes fails with, or 0.
  int FailureFor(size_t length) const;
  void StallIfAsked();

  std::atomic<int> failDiscovery_{0};
  std::atomic<int> failCommands_{0};
  std::atomic<uint32_t> takeHoldMs_{0};
  std::atomic<bool> receiverHeld_{false};
  std::atomic<bool> receiverStalled_{false};
  std::atomic<uint32_t> wakes_{0};
  platform::Event released_;
  platform::Event neverForTakes_;   // what a held take waits on
  platform::Event neverForReceive_; // what a stalled receive thread waits on, until it is ended
  platform::Event stalled_;
};

} // namespace netrova::test
