// The ARP side of the check of a new address, on the networks of this host,
// which finds the hosts that drop echo requests.
#pragma once

#include <cstdint>
#include <optional>

#include "config/host_networks.h"
#include "platform/neighbours.h"

namespace netrova::config {

enum class ArpFinding {
  Answered,    // a host answered ARP for the address during the check
  Remembered,  // the neighbour table held the same hardware address before the check began
  Silent,      // no host answered ARP for it
  OffLink,     // on no network of this host: ARP does not reach it
  CannotCheck, // the table could not be read or the prompting datagram not sent
};

enum class ArpTrouble {
  None,
  TableUnreadable, // this host's neighbour table cannot be read
  PromptNotSent,   // the datagram that makes this host resolve the address could not be sent
};

struct ArpReport {
  ArpFinding finding = ArpFinding::Silent;
  platform::HardwareAddress hardware; // for Answered and Remembered
  ArpTrouble trouble = ArpTrouble::None; // for CannotCheck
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
  ArpCheck(uint32_t address, const Interfaces& interfaces); // address number
  ArpReport Finish();

 private:
  uint32_t address_;
  bool onLink_;
  bool tableRead_ = false;
  bool prompted_ = false;
  std::optional<platform::HardwareAddress> before_;
  platform::ResolutionPrompt prompt_;
};

} // namespace netrova::config
