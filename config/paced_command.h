// One network-setting command to a tracker picked from a list, for a front
// that paces its sends itself (a dialog's timer): the first send and every
// resend that its watch asks for go to the address the tracker was picked at.
// The engine keeps one destination, and each discovery request between two
// sends points it at the broadcast address, which every tracker hears; so
// the command aims the engine again before each send. Nothing here waits.
#pragma once

#include <cstdint>

#include "link/link_result.h"
#include "link/sock_server.h"

namespace netrova::config {

class PacedCommand {
 public:
  // The static setting `address`/`mask`/`gateway` for `serial`, picked at
  // `pickedAt` (address number; 255.255.255.255 where it is not known,
  // which aims at everyone).
  static PacedCommand Static(uint32_t serial, uint32_t pickedAt, uint32_t address, uint32_t mask,
                             uint32_t gateway);
  // The DHCP command for `serial`, picked at `pickedAt`.
  static PacedCommand Dhcp(uint32_t serial, uint32_t pickedAt);

  // Aims `engine` at the picked address (when it shares a /24 network of
  // this host, else at everyone) and sends the command once; what the
  // engine ran into. Each call that reached the send is counted.
  LinkResult Send(CSockServer& engine);

  uint32_t Serial() const { return serial_; }
  uint32_t PickedAt() const { return pickedAt_; }
  bool IsDhcp() const { return dhcp_; }
  // Sends so far, failed ones included.
  int Sends() const { return sends_; }

 private:
  PacedCommand(uint32_t serial, uint32_t pickedAt, bool dhcp, uint32_t address, uint32_t mask,
               uint32_t gateway);

  uint32_t serial_;
  uint32_t pickedAt_;
  bool dhcp_;
  uint32_t address_;
  uint32_t mask_;
  uint32_t gateway_;
  int sends_ = 0;
};

} // namespace netrova::config
