/*
 * Writes events as newline-terminated text straight to a descriptor, with Datagram() building its
 * hex line and passing it to Line(). The descriptor is either standard error, which is borrowed,
 * or a file opened for appending, which the destructor closes.
 */
#include "tools/tracker-sim/log.h"

#include "tools/tracker-sim/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace sim {

Log::Log(const std::string& path) {
  if (path.empty()) {
    fd_ = STDERR_FILENO;
  } else {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    owned_ = true;
  }
}

Log::~Log() {
  if (owned_ && fd_ >= 0) close(fd_);
}

void Log::Line(const std::string& text) {
  std::string line = text + "\n";
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(fd_, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void Log::Datagram(uint32_t sender, uint16_t port, const uint8_t* data, size_t length) {
  std::string line =
      "from " + NumberToText(sender) + ":" + std::to_string(port) + " len " + std::to_string(length) + " hex";
  // Room for a space, two hex digits and the terminating null.
  char byte[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, " %02X", data[i]);
    line += byte;
  }
  Line(line);
}

} // namespace sim
