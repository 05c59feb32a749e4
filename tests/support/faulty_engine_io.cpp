/*
 * Stands between the engine and the system's calls: sends and waits either meet the fault a test
 * has asked for or go on to SystemEngineIo. Tests set atomic fields and events that the engine's
 * threads read on their next call, so a fault can change in mid-run. Sends fail by datagram
 * length, while holds and stalls act around the system's wait in WaitReadable.
 */
#include "tests/support/faulty_engine_io.h"

#include "link/datagram.h"

namespace netrova::test {

namespace {
using platform::ReceiveWaiter;
} // namespace

// The flag falls before the event is set, so the thread this wakes finds no hold at its next wait.
void FaultyEngineIo::ReleaseReceiver() {
  receiverHeld_ = false;
  released_.Set();
}

int FaultyEngineIo::FailureFor(size_t length) const {
  if (length == kRequestSize) return failDiscovery_;
  if (length == kCommandSize) return failCommands_;
  return 0;
}

int FaultyEngineIo::SendTo(platform::Socket& socket, const uint8_t* data, size_t length, uint32_t address,
                           uint16_t port) {
  if (const int code = FailureFor(length)) return code;
  return SystemEngineIo().SendTo(socket, data, length, address, port);
}

int FaultyEngineIo::SendToThrough(platform::Socket& socket, const uint8_t* data, size_t length,
                                  uint32_t address, uint16_t port, uint32_t interfaceIndex) {
  if (const int code = FailureFor(length)) return code;
  return SystemEngineIo().SendToThrough(socket, data, length, address, port, interfaceIndex);
}

bool FaultyEngineIo::AwaitStall(uint32_t timeoutMs) {
  platform::Event* stalled = &stalled_;
  return platform::WaitAny(&stalled, 1, timeoutMs) == 0;
}

// Announces the stall before the endless wait, since AwaitStall could not learn of it afterwards;
// nothing sets the event waited on here.
void FaultyEngineIo::StallIfAsked() {
  if (!receiverStalled_) return;
  stalled_.Set();
  platform::Event* never = &neverForReceive_;
  platform::WaitAny(&never, 1, platform::kWaitForever);
}

ReceiveWaiter::Result FaultyEngineIo::WaitReadable(ReceiveWaiter& waiter, platform::Event& stop,
                                                   uint32_t timeoutMs) {
  StallIfAsked();
  if (receiverHeld_) {
    // The stop event comes first, so index 0 means a stop, which ends the wait even while held;
    // index 1 is the release, after which the thread goes on to the system's wait.
    platform::Event* either[] = {&stop, &released_};
    if (platform::WaitAny(either, 2, platform::kWaitForever) == 0) return ReceiveWaiter::Result::Woken;
  }
  const ReceiveWaiter::Result result = SystemEngineIo().WaitReadable(waiter, stop, timeoutMs);
  // A stall asked for while the thread waited counts before the stop that woke it.
  StallIfAsked();
  if (result == ReceiveWaiter::Result::Readable) wakes_.fetch_add(1, std::memory_order_relaxed);
  return result;
}

size_t FaultyEngineIo::ReceiveWaitingBatch(platform::Socket& socket, uint8_t* buffers, size_t capacity,
                                           size_t count, long* lengths, uint32_t* senders, uint16_t* ports) {
  return SystemEngineIo().ReceiveWaitingBatch(socket, buffers, capacity, count, lengths, senders, ports);
}

long FaultyEngineIo::ReceiveFrom(platform::Socket& socket, uint8_t* buffer, size_t capacity, uint32_t* sender,
                                 uint16_t* senderPort) {
  return SystemEngineIo().ReceiveFrom(socket, buffer, capacity, sender, senderPort);
}

void FaultyEngineIo::InTake() {
  // The hold is read once, so the value tested is the one waited for; nothing sets the event, so
  // the wait runs its full time.
  if (const uint32_t hold = takeHoldMs_) {
    platform::Event* never = &neverForTakes_;
    platform::WaitAny(&never, 1, hold);
  }
}

} // namespace netrova::test
