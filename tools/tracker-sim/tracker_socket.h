// The simulator's UDP socket on the tracker port: hears broadcasts and
// unicasts, and answers from a chosen one of its addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

struct Received {
  uint32_t sender = 0; // address number
  uint16_t port = 0;
  size_t length = 0;
};

class TrackerSocket {
 public:
  TrackerSocket() = default;
  ~TrackerSocket();
  TrackerSocket(const TrackerSocket&) = delete;
  TrackerSocket& operator=(const TrackerSocket&) = delete;

  // Binds 0.0.0.0:port with SO_REUSEADDR, SO_BROADCAST and IP_PKTINFO.
  bool Open(uint16_t port, std::string* error);
  int fd() const { return fd_; }
  // One datagram into `buffer` (truncated to `capacity`); false on error.
  bool Receive(uint8_t* buffer, size_t capacity, Received* from);
  // Sends from local address `source` (address number) to `to`:`port`.
  bool SendFrom(uint32_t source, uint32_t to, uint16_t port, const uint8_t* data, size_t length);

 private:
  int fd_ = -1;
};

} // namespace sim
