// A plain UDP socket for the network tests, over Winsock or BSD sockets.
// Addresses are address numbers (a.b.c.d = a*2^24 + ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netrova::test {

struct Datagram {
  uint32_t sender = 0;
  uint16_t port = 0;
  std::vector<uint8_t> bytes;
};

class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds 0.0.0.0:port with SO_REUSEADDR and SO_BROADCAST.
  bool Open(uint16_t port);
  bool SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length);
  // The next datagram, or nothing when none came within `timeout_ms`.
  std::optional<Datagram> Receive(int timeout_ms);
  const std::string& error() const { return error_; }

 private:
  void Fail(const char* what);
  uintptr_t handle_;
  std::string error_;
};

// Every datagram that arrives within `window_ms` from now.
std::vector<Datagram> ReceiveFor(UdpSocket& socket, int window_ms);

} // namespace netrova::test
