// The tracker port within this process: one socket at a time can hold it,
// so calls of the configuration core made at the same time from several
// threads take turns instead of finding the port taken by each other.
#pragma once

#include <cstdint>

#include "config/cancel.h"

namespace netrova::config {

class PortTurn {
 public:
  // Waits for this process's other holders, up to `timeoutMs` or a cancel;
  // Held() tells whether the turn came.
  PortTurn(uint32_t timeoutMs, const Cancel& cancel);
  ~PortTurn(); // gives the turn to the next caller
  PortTurn(const PortTurn&) = delete;
  PortTurn& operator=(const PortTurn&) = delete;

  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

} // namespace netrova::config
