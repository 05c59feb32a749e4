// One line per event, written with a single write() so that a reader never
// sees half a line and nothing waits in a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

class Log {
 public:
  // Appends to `path`, or writes to standard error when it is empty.
  explicit Log(const std::string& path);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  bool ok() const { return fd_ >= 0; }
  void Line(const std::string& text);
  // "from A.B.C.D:PORT len N hex XX XX ..."
  void Datagram(uint32_t sender, uint16_t port, const uint8_t* data, size_t length);

 private:
  int fd_ = -1;
  bool owned_ = false;
};

} // namespace sim
