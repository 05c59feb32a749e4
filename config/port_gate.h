// The tracker port within this process: one socket at a time can hold it,
// so calls of the configuration core made at the same time from several
// threads take turns instead of finding the port taken by each other. A
// child forked while a turn is held starts with the port free: it closes its
// copy of the socket that held it (the parent's stays open) and the turn is
// nobody's.
#pragma once

#include <cstdint>

#include "config/cancel.h"
#include "platform/sockets.h"

namespace netrova::config {

// How long to wait before asking again for the port while another program
// holds it: a random time from half to one and a half of `meanMs`. Programs
// that wait for the port at once then do not ask in step with each other,
// so that no one of them is always the one that asks too late.
uint32_t PortRetryWaitMs(uint32_t meanMs);

class PortTurn {
 public:
  // Waits for this process's other holders, up to `timeoutMs` or a cancel;
  // Held() tells whether the turn came.
  PortTurn(uint32_t timeoutMs, const Cancel& cancel);
  ~PortTurn(); // gives the turn to the next caller
  PortTurn(const PortTurn&) = delete;
  PortTurn& operator=(const PortTurn&) = delete;

  bool Held() const { return held_; }

  // The socket that holds the port during this turn (kNoSocket: none).
  void Holding(platform::SocketHandle socket);

 private:
  bool held_ = false;
};

} // namespace netrova::config
