// The command line's conflict check of an address: the reachability probe
// (answered, silent, or a probe that could not be sent at all, which is no
// answer and must not be read as one), and ARP on this host's own networks,
// which finds the hosts that drop echo requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/ping.h"
#include "platform/neighbours.h"

namespace netrova {

enum class Reach {
  Answered,
  Silent,      // a request went out and no answer came from the address
  CannotProbe, // no way to send a request: nothing was sent
};

struct ProbeReport {
  Reach reach = Reach::Silent;
  std::string why; // for CannotProbe: what is missing, in words
};

// Probes `address` (normal dotted text) once; CannotProbe, sending nothing,
// when this host has no route to it. The process must have started the
// sockets.
ProbeReport ProbeAddress(const std::string& address, PingRoutes routes = PingRoutes());

enum class ArpFinding {
  Answered,    // a host answered ARP for the address during the check
  Remembered,  // the neighbour table held the same hardware address before the check began
  Silent,      // no host answered ARP for it
  OffLink,     // on no network of this host: ARP does not reach it
  CannotCheck, // the table could not be read or the prompting datagram not sent
};

struct ArpReport {
  ArpFinding finding = ArpFinding::Silent;
  std::string hardware; // for Answered and Remembered: "02:1a:2b:3c:4d:5e"
  std::string why;      // for CannotCheck: what failed, in words
};

// What the table's entry for an address, before a check and after it, says:
// an entry that came, or changed, meanwhile was an answer to the check; one
// that was there all along may be only remembered from earlier traffic.
ArpFinding JudgeNeighbourEntries(const std::optional<platform::HardwareAddress>& before,
                                 const std::optional<platform::HardwareAddress>& after);

// The ARP side of the check of one address. Made before the probe: it notes
// what the neighbour table holds for the address and prompts the system to
// resolve it, so that the probe's wait is the wait for an ARP answer too.
// Finish, after the probe, asks the system's own ARP request where there is
// one (Windows), and otherwise reads the table again.
class ArpCheck {
 public:
  explicit ArpCheck(uint32_t address); // address number
  ArpReport Finish();

 private:
  uint32_t address_;
  bool onLink_;
  bool tableRead_ = false;
  bool prompted_ = false;
  std::optional<platform::HardwareAddress> before_;
  platform::ResolutionPrompt prompt_;
};

} // namespace netrova
