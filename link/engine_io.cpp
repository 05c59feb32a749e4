#include "link/engine_io.h"

#include <atomic>

namespace netrova {

namespace {

class SystemIo final : public EngineIo {
 public:
  constexpr SystemIo() = default;
  int SendTo(platform::Socket& socket, const uint8_t* data, size_t length, uint32_t address,
             uint16_t port) override {
    return socket.SendTo(data, length, address, port) ? 0 : platform::LastSocketError();
  }
  int SendToThrough(platform::Socket& socket, const uint8_t* data, size_t length, uint32_t address,
                    uint16_t port, uint32_t interfaceIndex) override {
    return socket.SendToThrough(data, length, address, port, interfaceIndex) ? 0
                                                                             : platform::LastSocketError();
  }
  platform::ReceiveWaiter::Result WaitReadable(platform::ReceiveWaiter& waiter, platform::Event&,
                                               uint32_t timeoutMs) override {
    return waiter.Wait(timeoutMs);
  }
  size_t ReceiveWaitingBatch(platform::Socket& socket, uint8_t* buffers, size_t capacity, size_t count,
                             long* lengths, uint32_t* senders, uint16_t* ports) override {
    return socket.ReceiveWaitingBatch(buffers, capacity, count, lengths, senders, ports);
  }
  long ReceiveFrom(platform::Socket& socket, uint8_t* buffer, size_t capacity, uint32_t* sender,
                   uint16_t* senderPort) override {
    return socket.ReceiveFrom(buffer, capacity, sender, senderPort);
  }
  void InTake() override {}
};

// Made at compile time and never destroyed: no guard of a function-local
// static (which the C++ runtime would keep a record of per thread, leaked at
// each unload of the library), and whole for a receive thread that runs on
// at exit.
SystemIo systemIo;
std::atomic<EngineIo*> chosen{nullptr};

} // namespace

EngineIo& SystemEngineIo() { return systemIo; }

void ChooseEngineIo(EngineIo* io) { chosen.store(io); }

EngineIo& ChosenEngineIo() {
  EngineIo* io = chosen.load();
  return io != nullptr ? *io : SystemEngineIo();
}

} // namespace netrova
