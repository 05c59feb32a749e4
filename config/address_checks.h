// The checks that an address is free (the probe, then ARP on the networks of
// this host), run for many addresses at once: each check waits for silence,
// so a site's worth of them one after the other would take minutes. The
// waits of all of them overlap: one wait of the probe for the whole batch.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "config/arp_check.h"
#include "config/cancel_wait.h"
#include "config/hardware.h"
#include "config/host_networks.h"
#include "config/probe.h"
#include "platform/thread.h"

namespace netrova::config {

enum class Freedom {
  Free,
  ProbeAnswered,
  ArpAnswered,
  NeighbourHeld,
  ProbeCannotRun,
  ArpCannotRun,
  Cancelled, // the cancel came first: nothing is known of the address
};

struct AddressCheck {
  Freedom freedom = Freedom::Free;
  ProbeResult probe;
  ArpReport arp;
};

// One check per address, in the order given: every probe waits at the same
// time, and what may block for an address alone (ARP's word, or the probes
// where the system's echo service is the only way) goes on at most `atOnce`
// threads. A cancel ends the probes that wait: those checks are Cancelled. The process must have started the sockets (a session has).
// `heard` (may be null): the trackers whose hardware addresses in the
// neighbour table are leftovers where they answer elsewhere.
std::vector<AddressCheck> CheckAddressesFree(const std::vector<uint32_t>& addresses,
                                             const Interfaces& interfaces, uint32_t probeWaitMs,
                                             size_t atOnce, const Cancel& cancel = Cancel(),
                                             HeardHardware* heard = nullptr);

// The checks of a batch begun: the table read and the probes, all waiting
// at once, go on a thread of their own while the caller does other work
// (the survey); Finish waits for them and gives ARP its word. The results
// are CheckAddressesFree's. Where no thread can be had, the probes run in
// Finish. The destructor waits for the probes.
class StartedChecks {
 public:
  StartedChecks(std::vector<uint32_t> addresses, const Interfaces& interfaces, uint32_t probeWaitMs,
                size_t atOnce, const Cancel& cancel);
  ~StartedChecks();
  StartedChecks(const StartedChecks&) = delete;
  StartedChecks& operator=(const StartedChecks&) = delete;

  const std::vector<uint32_t>& Addresses() const { return addresses_; }
  // Once only.
  std::vector<AddressCheck> Finish(HeardHardware* heard = nullptr);

 private:
  void Probe(); // on the thread

  const std::vector<uint32_t> addresses_;
  const Interfaces interfaces_;
  const uint32_t probeWaitMs_;
  const size_t atOnce_;
  const Cancel cancel_;
  std::unique_ptr<ArpBatch> batch_;
  std::vector<std::unique_ptr<ArpCheck>> arps_;
  std::optional<std::vector<ProbeResult>> probes_;
  platform::Thread thread_;
  bool threadStarted_ = false;
};

} // namespace netrova::config
