// The ARP side of the check of a new address, on the networks of this host,
// which finds the hosts that drop echo requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "config/host_networks.h"
#include "platform/neighbours.h"

namespace netrova::config {

enum class ArpFinding {
  Answered,    // a host answered ARP for the address during the check
  Remembered,  // the neighbour table held the same hardware address before the check began
  Leftover,    // ... the hardware address of a tracker that answers at another address: no conflict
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
  platform::HardwareAddress hardware;    // for Answered and Remembered
  ArpTrouble trouble = ArpTrouble::None; // for CannotCheck
};

// What the table's entry for an address, before a check and after it, says:
// an entry that came, or changed, meanwhile was an answer to the check; one
// that was there all along may be only remembered from earlier traffic.
ArpFinding JudgeNeighbourEntries(const std::optional<platform::HardwareAddress>& before,
                                 const std::optional<platform::HardwareAddress>& after);

// Whether a hardware address is that of a tracker seen answering at another
// address than the one checked.
using AnswersElsewhere = std::function<bool(const platform::HardwareAddress&)>;

// The ARP side of the check of one address. Made before the probe: it notes
// what the neighbour table holds for the address and prompts the system to
// resolve it, so that the probe's wait is the wait for an ARP answer too.
// Finish, after the probe, asks the system's own ARP request where there is
// one (Windows), and otherwise reads the table again. An entry that the
// table held all along is no conflict by itself: one with the hardware
// address of a tracker that `elsewhere` knows at another address is a
// leftover of its move; another one that was not confirmed lately is
// re-checked by the system (up to kRecheckMs), and stands only where the
// system cannot tell.
class ArpCheck;

// What the ARP checks of many addresses at once share: one read of the
// neighbour table before the checks and one after the wait, and the
// prompts where they are needed, a socket for every kAddressesPerPrompt
// addresses (one socket's send buffer holds about that many datagrams
// waiting for their resolution).
class ArpBatch {
 public:
  static constexpr size_t kAddressesPerPrompt = 64;
  ArpBatch(); // reads the table as it is before the checks

  // A check of `address` in this batch, not yet prompted.
  std::unique_ptr<ArpCheck> Check(uint32_t address, const Interfaces& interfaces);

  // Prompts the system to resolve the address of `check`.
  void Prompt(ArpCheck* check);

  // Reads the table as it is after the wait; before the checks' Finish.
  void ReadAfter();

 private:
  friend class ArpCheck;
  bool beforeRead_ = false;
  std::vector<platform::Neighbour> before_;
  bool afterRead_ = false;
  std::vector<platform::Neighbour> after_;
  std::vector<std::unique_ptr<platform::ResolutionPrompt>> prompts_;
  size_t prompted_ = 0;
};

class ArpCheck {
 public:
  static constexpr uint32_t kRecheckMs = 5000; // a stale entry fails within 3 s of the probe's end
  ArpCheck(uint32_t address, const Interfaces& interfaces); // address number
  // In a batch: the probe's own request went out to the address (or not),
  // which has the system resolve it as a prompt would.
  void PromptedByProbe(bool sent) { prompted_ = tableRead_ && sent; }
  // Finish may run on any thread, checks of one batch side by side.
  ArpReport Finish(const AnswersElsewhere& elsewhere = {});

 private:
  friend class ArpBatch;
  ArpCheck(uint32_t address, const Interfaces& interfaces, ArpBatch* batch);
  bool ReadAfter(std::optional<platform::HardwareAddress>* entry) const;

  uint32_t address_;
  bool onLink_;
  ArpBatch* batch_ = nullptr;
  bool tableRead_ = false;
  bool prompted_ = false;
  std::optional<platform::HardwareAddress> before_;
  platform::NeighbourState stateBefore_ = platform::NeighbourState::Unknown;
  std::unique_ptr<platform::ResolutionPrompt> prompt_; // alone: its own; in a batch, the batch's
};

} // namespace netrova::config
